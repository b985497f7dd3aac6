/*
 * Keeps two things in step: the channels being edited, held in the document, and the channels
 * being shown, held in the window's ChannelViewState. pick changes both, toggleEye only the shown
 * ones, and restore repairs both after the document's channels have changed. An editChannel of 0
 * or more means an alpha channel is edited and takes precedence over the colour mask; -1 means the
 * colours are. When nothing would be left to see, all the colours are shown again. rows and
 * viewKey only read this state.
 */
#include "VintorPicture/Shared/Commands/ChannelsPanel.hpp"

#include "VintorEngine/Render/Compositor.hpp"

#include <algorithm>

namespace vintor::ChannelsPanel {

namespace {

int64_t alphaCount(const Document& doc) { return int64_t(doc.channels.size()); }

// Straight colour laid over white, each channel rounded as the pixel maths round.
inline uint32_t onWhite(uint32_t p) {
    // Black at alpha 128 gives 255 - 128 + 0 = 127 in each channel.
    const int a = Px::a(p);
    auto over = [a](int c) { return uint32_t(255 - a + Px::div255(a * c)); };
    return 0xFF000000u | over(Px::r(p)) << 16 | over(Px::g(p)) << 8 | over(Px::b(p));
}

// An opaque grey bitmap from one byte of every pixel.
std::shared_ptr<Bitmap32> greyOf(const Bitmap32& from, int shift) {
    auto out = std::make_shared<Bitmap32>(from.w, from.h);
    const int64_t n = from.count();
    // Multiplying by 0x010101 copies the byte into red, green and blue: 0x40 becomes 0xFF404040.
    for (int64_t i = 0; i < n; ++i) out->px[size_t(i)] = 0xFF000000u | ((from.px[size_t(i)] >> shift) & 255u) * 0x010101u;
    return out;
}

} // namespace

int64_t pickedRow(const Document& doc) {
    if (doc.editChannel >= 0) return alphaBase + doc.editChannel;
    // Only a mask with a single bit names a colour row; a mix such as 3, red with green, falls to
    // the composite.
    switch (doc.colourChannels) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return composite;
    }
}

bool pick(Document& doc, ChannelViewState& view, int64_t row, bool add) {
    if (isAlphaRow(row)) {
        const int64_t n = row - alphaBase;
        if (n >= alphaCount(doc)) return false;
        doc.editChannel = n;
        view.viewColours = 0;
        view.viewAlphas = {n};
        return true;
    }
    if (row == composite) {
        doc.editChannel = -1;
        doc.colourChannels = 7;
        view.viewColours = 7;
        view.viewAlphas.clear();
        return true;
    }
    if (row < 0 || row > 2) return false;
    const int64_t bit = int64_t(1) << row;
    int64_t mask = bit;
    // Toggling works only within an existing choice of colours; from the full composite or an
    // alpha channel, add is ignored and the row is picked alone. From mask 3, adding green gives 3
    // ^ 2 = 1. The test for the only bit keeps the mask from reaching 0.
    if (add && doc.editChannel < 0 && doc.colourChannels != 7)
        // The only channel picked stays picked.
        mask = doc.colourChannels == bit ? bit : (doc.colourChannels ^ bit);
    doc.colourChannels = mask;
    view.viewColours = mask;
    doc.editChannel = -1;
    view.viewAlphas.clear();
    return true;
}

// Has no document to check against, so an alpha index is taken as it is; restore drops those
// without a channel. The composite's eye opens all colours when only some are shown.
void toggleEye(ChannelViewState& view, int64_t row) {
    if (row == composite) {
        view.viewColours = view.viewColours == 7 ? 0 : 7;
    } else if (row >= 0 && row <= 2) {
        view.viewColours ^= int64_t(1) << row;
    } else if (isAlphaRow(row)) {
        const int64_t n = row - alphaBase;
        if (!view.viewAlphas.erase(n)) view.viewAlphas.insert(n);
    }
    if (view.viewColours == 0 && view.viewAlphas.empty()) view.viewColours = 7;
}

std::optional<int64_t> shortcutRow(const Document& doc, int64_t digit) {
    if (digit < 2 || digit > 9) return std::nullopt;
    // Digit 2 is the composite, 3 to 5 are rows 0 to 2, and 6 to 9 are rows 10 to 13, the first
    // four alpha channels. keyText holds the same mapping in reverse, so change both together.
    const int64_t row = digit == 2 ? composite : digit <= 5 ? digit - 3 : digit + 4;
    if (isAlphaRow(row) && row - alphaBase >= alphaCount(doc)) return std::nullopt;
    return row;
}

void restore(Document& doc, ChannelViewState& view) {
    const int64_t n = alphaCount(doc);
    // Indices, not channels, are remembered, so after a removal an index past the end has to go
    // before anything uses it to look up a channel.
    std::erase_if(view.viewAlphas, [n](int64_t i) { return i < 0 || i >= n; });
    if (doc.editChannel >= n) doc.editChannel = -1;
    if (view.viewColours == 0 && view.viewAlphas.empty()) view.viewColours = 7;
}

// Colours 7 with alphas 0 and 2 shown, no alpha edited and three in the document give "7 [0, 2] -1
// 3". The set is sorted, so the order of clicks does not matter.
std::string viewKey(const Document& doc, const ChannelViewState& view) {
    std::string key = std::to_string(view.viewColours) + " [";
    bool first = true;
    for (int64_t i : view.viewAlphas) {
        if (!first) key += ", ";
        key += std::to_string(i);
        first = false;
    }
    return key + "] " + std::to_string(doc.editChannel) + " " + std::to_string(alphaCount(doc));
}

std::shared_ptr<Tiles> lowestShownAlpha(const Document& doc, const ChannelViewState& view) {
    if (view.viewAlphas.empty()) return nullptr;
    // The set is ordered, so its first entry is the lowest. If that one is stale the answer is
    // null, without trying the next.
    const int64_t i = *view.viewAlphas.begin();
    if (i < 0 || i >= alphaCount(doc)) return nullptr;
    return doc.channels[size_t(i)]->pixels;
}

std::string keyText(int64_t row) {
    if (row == composite) return "Ctrl+2";
    if (row >= 0 && row <= 2) return "Ctrl+" + std::to_string(row + 3);
    if (isAlphaRow(row) && row - alphaBase <= 3) return "Ctrl+" + std::to_string(row - alphaBase + 6);
    return "";
}

// 4000 by 3000 gives a step of 100 and so 40 by 30 samples. The division rounds down, so a side of
// 79 still has step 1 and 79 samples.
int64_t thumbStep(int64_t width, int64_t height) { return std::max<int64_t>(1, std::max(width, height) / 40); }

std::vector<ChannelRow> rows(const Document& doc, const ChannelViewState& view) {
    std::vector<ChannelRow> out;
    const int64_t picked = pickedRow(doc);
    const auto small = Compositor::renderSmall(doc.layers, doc.width(), doc.height(), 40);
    auto white = std::make_shared<Bitmap32>(small->w, small->h);
    for (int64_t i = 0; i < small->count(); ++i) white->px[size_t(i)] = onWhite(small->px[size_t(i)]);

    out.push_back({composite, "RGB", keyText(composite), white, view.viewColours == 7, picked == composite});
    static const char* const names[] = {"Red", "Green", "Blue"};
    for (int64_t k = 0; k < 3; ++k) {
        // Tested bit by bit because several colours may be chosen at once, which the single id
        // from pickedRow cannot express.
        const bool chosen = doc.editChannel == -1 && doc.colourChannels != 7 && (doc.colourChannels >> k & 1);
        // The shift is 16, 8 and 0 for red, green and blue. The thumbnails come from the picture
        // already laid over white, so transparent areas look white in all three.
        out.push_back({k, names[k], keyText(k), greyOf(*white, int(16 - 8 * k)), bool(view.viewColours >> k & 1),
                       chosen});
    }

    const int64_t s = thumbStep(doc.width(), doc.height());
    const int64_t w = std::max<int64_t>(1, doc.width() / s), h = std::max<int64_t>(1, doc.height() / s);
    for (int64_t n = 0; n < alphaCount(doc); ++n) {
        const auto& channel = doc.channels[size_t(n)];
        const auto sampled = channel->pixels->sampled(0, 0, w, h, s);
        out.push_back({alphaBase + n, channel->name, keyText(alphaBase + n), greyOf(*sampled, 0),
                       view.viewAlphas.count(n) > 0, picked == alphaBase + n});
    }
    return out;
}

} // namespace vintor::ChannelsPanel
