#pragma once

// What the start window shows, without its widgets: the ready-made sizes and
// their tool tips, the texts of a recent file's card, the background of a
// picture made from a size card, the titles of its buttons and where every
// part of the window goes.

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

struct QuickSize {
    std::string name;
    int64_t w = 0;
    int64_t h = 0;
    double dpi = 72;
};

// The texts of one recent file's card.
struct RecentCard {
    RecentCard(const std::string& path, const std::optional<QDateTime>& opened);
    // File name with its extension.
    std::string name;
    // The name of the folder holding the file.
    std::string folder;
    // When it was last opened or saved, in words; empty when unknown.
    std::string when;
    // The extension in upper case, shown until the thumbnail arrives.
    std::string kind;
};

namespace StartData {

// The size cards in their order, "Custom…" not included.
const std::vector<QuickSize>& quickSizes();
// The length in inches: "6", "8.27", "8.5".
std::string inches(int64_t pixels, double dpi);
// A size card's tool tip.
std::string sizeTip(int64_t w, int64_t h, double dpi);
// "1080 × 1920".
std::string sizeText(int64_t w, int64_t h);

// The colour of a picture made from a size card for the stored "new.back"
// choice (0 white, 1 transparent, 2 the windows' background colour, 3 black);
// none means no fill.
std::optional<uint32_t> backColour(int64_t choice, uint32_t savedBack);

// The buttons' titles with the keys in effect for File > New and Open, in
// this desktop's words ("New Picture    Ctrl+N").
std::string newTitle();
std::string openTitle();

// Cards per row: how many cards of slot points fit the grid of a content
// width (never wider than 860 points), at least one.
int64_t perRow(double width, double slot);
// The number of cards in each row: as few rows as perRow allows, as even as
// possible, only the last shorter.
std::vector<int64_t> rows(int64_t count, int64_t perRow);

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};

// The sizes place() works from: the content area, the buttons' fitting
// widths, the cards of the grid (the clipboard card first) and the recent
// cards, and whether the recent section shows.
struct LayoutInput {
    double width = 0;
    double height = 0;
    double newWidth = 0;
    double openWidth = 0;
    std::vector<Box> gridCards;
    std::vector<Box> recentCards;
    bool recent = false;
};

struct Layout {
    // The icon was set aside for this layout.
    bool iconAside = false;
    // Whether the contents would fit the height with the icon shown.
    bool iconWanted = true;
    Box icon, title, byline, newButton, openButton, hint, sizeHeading;
    std::vector<Box> gridCards;
    Box recentHeading, clear;
    std::vector<Box> recentCards;
    // The height of the scrolled contents.
    double contentHeight = 0;
};

// The window's parts laid out for one setting of the icon.
Layout place(const LayoutInput& in, bool iconAside);
// Laid out, with the icon set aside exactly when the contents would not fit
// the height otherwise; starts from the present setting and settles after
// one more pass at most.
Layout settle(const LayoutInput& in, bool iconAside);

} // namespace StartData

} // namespace vintor
