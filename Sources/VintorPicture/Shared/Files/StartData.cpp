/*
 * Supplies the start window's texts, colours and geometry as plain values, so that no widget is
 * needed to work them out. The layout goes one way: perRow turns a width into a row capacity, rows
 * splits the cards over rows, placeRows gives them positions, and place stacks all sections from
 * top to bottom. settle runs place once or twice to decide whether the icon is shown. Nothing is
 * kept between calls except the constant table of sizes.
 */
#include "VintorPicture/Shared/Files/StartData.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vintor {

// The folder is only the last part of the parent path: "/home/a/trip/sea.jpg" gives "trip", and a
// file directly under the root gives an empty folder.
RecentCard::RecentCard(const std::string& path, const std::optional<QDateTime>& opened) {
    const std::filesystem::path file(path);
    name = file.filename().string();
    folder = file.parent_path().filename().string();
    when = opened ? RecentList::words(*opened) : std::string();
    kind = file.extension().string();
    // The extension comes with its dot, which is dropped here; a file without one keeps an empty
    // kind.
    if (!kind.empty()) kind.erase(0, 1);
    // Taken as unsigned char because toupper is undefined for negative values, which bytes of
    // UTF-8 text can be.
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
}

namespace StartData {

const std::vector<QuickSize>& quickSizes() {
    static const std::vector<QuickSize> sizes{
        {"Instagram post", 1080, 1080, 72}, {"Instagram story", 1080, 1920, 72}, {"YouTube thumbnail", 1280, 720, 72},
        {"Full HD", 1920, 1080, 72},        {"4 × 6 photo", 1800, 1200, 300},    {"A4", 2480, 3508, 300},
        {"US Letter", 2550, 3300, 300},
    };
    return sizes;
}

std::string inches(int64_t pixels, double dpi) {
    const double value = double(pixels) / dpi;
    // Whole inches print without decimals: 1800 / 300 gives "6". The bound stays below 2^53, so
    // the conversion to an integer is exact, and a zero dpi fails the finite test.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15) return decimal(toInt(value));
    std::string text = fixedDecimals(value, 2);
    while (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

std::string sizeText(int64_t w, int64_t h) { return decimal(w) + " × " + decimal(h); }

std::string sizeTip(int64_t w, int64_t h, double dpi) {
    std::string tip = "A new picture " + sizeText(w, h) + " pixels";
    if (dpi >= 150)
        tip += ", " + inches(w, dpi) + " × " + inches(h, dpi) + " in at " + fixedDecimals(dpi, 0) + " ppi for printing";
    else
        tip += ", for screens (" + decimal(toInt(dpi)) + " ppi)";
    return tip;
}

std::optional<uint32_t> backColour(int64_t choice, uint32_t savedBack) {
    switch (choice) {
    case 0: return 0xFFFFFFFFu;
    // The saved colour may carry any alpha; setting the top byte makes the fill opaque.
    case 2: return savedBack | 0xFF000000u;
    case 3: return 0xFF000000u;
    // Choice 1 and any unknown stored number end up here, as no fill.
    default: return std::nullopt;
    }
}

namespace {

std::string withKey(const std::string& title, CommandId command) {
    const std::string key = Shortcuts::shownKey(command);
    return key.empty() ? title : title + "    " + key;
}

} // namespace

std::string newTitle() { return withKey("New Picture", Cmd::newDocument); }
std::string openTitle() { return withKey("Open…", Cmd::openDocument); }

int64_t perRow(double width, double slot) {
    // The grid keeps 32 points free on each side. At width 1000 it is capped at 860, which holds 6
    // slots of 128 or 4 of 182.
    const double grid = std::min(width - 64, 860.0);
    return std::max<int64_t>(1, floorInt(grid / slot));
}

std::vector<int64_t> rows(int64_t count, int64_t perRow) {
    perRow = std::max<int64_t>(1, perRow);
    count = std::max<int64_t>(0, count);
    // At least one row comes back even for no cards, as {0}; place relies on that when it reads
    // counts.front().
    const int64_t lines = std::max<int64_t>(1, (count + perRow - 1) / perRow);
    // Rounded up, so 7 cards at 6 per row become 4 and 3 rather than 6 and 1. This never exceeds
    // perRow, since lines was rounded up too.
    const int64_t each = (count + lines - 1) / lines;
    std::vector<int64_t> out;
    for (int64_t left = count, i = 0; i < lines; ++i) {
        out.push_back(std::min(each, left));
        left -= out.back();
    }
    return out;
}

namespace {

// Lays the cards out in centred rows of slots; y moves past the rows, each
// followed by the gap.
std::vector<Box> placeRows(const std::vector<Box>& cards, const std::vector<int64_t>& counts, double slot, double c,
                      double gap, double& y) {
    std::vector<Box> out;
    size_t next = 0;
    for (const int64_t n : counts) {
        double tallest = 0;
        for (int64_t i = 0; i < n && next < cards.size(); ++i, ++next) {
            const Box& card = cards[next];
            // The row's slots are centred on c, and each card is then centred in its own slot: a
            // card 100 wide in a slot of 128 sits 14 in. Only the width and height of the given
            // cards are used.
            const double slotX = c - double(n) * slot / 2 + double(i) * slot;
            out.push_back({slotX + (slot - card.w) / 2, y, card.w, card.h});
            tallest = std::max(tallest, card.h);
        }
        y += tallest + gap;
    }
    return out;
}

void moveDown(Box& box, double dy) { box.y += dy; }

} // namespace

Layout place(const LayoutInput& in, bool iconAside) {
    Layout out;
    out.iconAside = iconAside;
    const double c = in.width / 2;
    double y = 20;
    if (!iconAside) {
        out.icon = {c - 42, 20, 84, 84};
        // Icon top 20, its height 84 and a gap of 12. The title thus starts 96 lower than with the
        // icon aside, the same 96 that iconWanted adds back below; change them together.
        y = 116;
    }
    out.title = {c - 200, y, 400, 38};
    out.byline = {c - 150, y + 38, 300, 20};
    const double b = y + 58;
    const double pair = in.newWidth + in.openWidth + 12;
    out.newButton = {c - pair / 2, b + 24, in.newWidth, 40};
    out.openButton = {out.newButton.x + in.newWidth + 12, b + 24, in.openWidth, 40};
    out.hint = {c - 200, b + 78, 400, 18};
    out.sizeHeading = {c - 150, b + 122, 300, 18};
    y = b + 150;
    out.gridCards =
        placeRows(in.gridCards, rows(int64_t(in.gridCards.size()), perRow(in.width, 128)), 128, c, 8, y);
    if (in.recent) {
        const std::vector<int64_t> counts = rows(int64_t(in.recentCards.size()), perRow(in.width, 182));
        // Half the width of the first row, which is the longest, so the heading and the clear
        // button line up 6 points inside its edges.
        const double h = double(counts.front()) * 182 / 2;
        out.recentHeading = {c - h + 6, y + 26, 200, 18};
        out.clear = {c + h - 66, y + 24, 60, 20};
        y += 52;
        out.recentCards = placeRows(in.recentCards, counts, 182, c, 10, y);
    }
    y += 24;
    out.contentHeight = std::max(in.height, y);
    // Spare height is split evenly above and below. Contents too tall stay at the top, to be
    // scrolled.
    if (in.height - y > 0) {
        const double dy = (in.height - y) / 2;
        // Parts left out of this layout are moved as well, but keep a zero width and height.
        for (Box* box : {&out.icon, &out.title, &out.byline, &out.newButton, &out.openButton, &out.hint,
                         &out.sizeHeading, &out.recentHeading, &out.clear})
            moveDown(*box, dy);
        for (Box& box : out.gridCards) moveDown(box, dy);
        for (Box& box : out.recentCards) moveDown(box, dy);
    }
    // What the contents need, counting the icon's room even while it is aside.
    out.iconWanted = !(y + (iconAside ? 96 : 0) > in.height + 0.5);
    return out;
}

Layout settle(const LayoutInput& in, bool iconAside) {
    Layout first = place(in, iconAside);
    // The two differ when the layout is already right: icon shown and wanted, or aside and not
    // wanted. Since iconWanted counts the icon's room either way, the second pass cannot flip the
    // answer back. With a height of 600, contents ending at 650 with the icon end at 554 without
    // it, and 554 + 96 still says no.
    if (first.iconWanted != iconAside) return first;
    return place(in, !first.iconWanted);
}

} // namespace StartData

} // namespace vintor
