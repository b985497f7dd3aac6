/*
 * Takes a merge from files to a layered document, and moves existing layers into line. In a merge
 * the files are read and flattened, drawn through the solved moves and laid out as layers, with
 * one Memory passed from step to step so that each counts what the earlier ones still hold. For
 * existing layers, the pixels are read out first and the moved layers are then redrawn from those
 * copies. Position in the list ties the steps together: move i belongs to picture or layer i, so a
 * list must not be reordered or shortened between solving and moving.
 */
#include "VintorPicture/Shared/Photomerge/PhotomergeRun.hpp"

#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPlatform/Memory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vintor::Photomerge {

// Memory

TooBig::TooBig()
    : std::runtime_error("These pictures need more memory than this computer can spare for one merge: "
                         "choose fewer of them, or smaller ones.") {}

// An allowance of 0 is taken as it stands and refuses any charge above 0 bytes; only a negative
// one asks for the computer's own.
Memory::Memory(int64_t allowance)
    : remaining(allowance < 0 ? MemoryBudget::allowanceFor(platform::physicalMemory()) : allowance) {}

void Memory::charge(int64_t bytes) {
    // Tested before anything is taken, so a refused charge leaves the count as it was.
    if (bytes > remaining) throw TooBig();
    remaining -= bytes;
}

void Memory::give(int64_t bytes) {
    // Stops at the largest value instead of overflowing. The test subtracts because the sum itself
    // could already overflow.
    remaining = bytes > std::numeric_limits<int64_t>::max() - remaining ? std::numeric_limits<int64_t>::max()
                                                                          : remaining + bytes;
}

// Four bytes a pixel: 6000 x 4000 comes to 96,000,000. A negative side counts as 0.
int64_t bytesOf(int64_t w, int64_t h) {
    // Sides come from bitmaps and planes, far below the square root of the range.
    return std::max<int64_t>(w, 0) * std::max<int64_t>(h, 0) * 4;
}

// Opening

Opened open(const std::vector<std::filesystem::path>& files, Memory& memory, const CancelToken& cancel,
            const std::function<void(double)>& progress) {
    Opened opened;
    for (size_t i = 0; i < files.size(); ++i) {
        // Kept outside the try below, which would otherwise take a cancel for an unreadable file
        // and carry on.
        cancel.check();
        const std::string name = files[i].filename().string();
        std::shared_ptr<Document> doc;
        try {
            // A camera-raw decode may take what the run has left, no more.
            doc = ImageFiles::open(files[i], {.allowance = std::max<int64_t>(memory.left(), 0)});
        } catch (const std::exception&) {
            // Which file was left out is said; why is not.
        }
        if (doc) {
            // Also outside the try, so that TooBig ends the run instead of adding the file to the
            // skipped ones. The charge comes before the flattened picture is made, so one that
            // does not fit is never rendered.
            memory.charge(bytesOf(doc->width(), doc->height()));
            auto pict = Compositor::render(doc->layers, doc->canvas());
            opened.dpi = doc->dpi;
            opened.got.push_back({name, std::move(pict)});
        } else {
            opened.skipped.push_back(name);
        }
        // Skipped files count too, so progress reaches 1 even when some could not be read.
        if (progress) progress(double(i + 1) / double(files.size()));
    }
    return opened;
}

std::vector<std::shared_ptr<const Bitmap32>> bitmaps(const std::vector<Picture>& pictures) {
    std::vector<std::shared_ptr<const Bitmap32>> out;
    out.reserve(pictures.size());
    for (const Picture& picture : pictures) out.push_back(picture.pict);
    return out;
}

// Placing

Ops::Transformed drawThrough(const Bitmap32& picture, const Align::Move& move) {
    // The picture's own corner is the origin here, so the drawn position comes out in the
    // reference picture's coordinates.
    return Ops::transform(picture, Align::toMatrix(move), 0, 0, Resampling::bicubic);
}

namespace {

// The transform's own cap on a side.
constexpr int64_t drawnSideCap = 32'000;

// What the transform will make of the picture: its mapped corners rounded
// outward, within that cap.
int64_t drawnBytes(const Bitmap32& picture, const Matrix4x4& m) {
    const double w = double(picture.w), h = double(picture.h);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& [cx, cy] : {m.map(0, 0), m.map(w, 0), m.map(w, h), m.map(0, h)}) {
        minX = std::min(minX, cx), maxX = std::max(maxX, cx);
        minY = std::min(minY, cy), maxY = std::max(maxY, cy);
    }
    auto side = [](double lo, double hi) {
        // A corner thrown to infinity by a strong bend is counted at the full cap, so the estimate
        // errs on the high side.
        if (!std::isfinite(lo) || !std::isfinite(hi)) return drawnSideCap;
        // Corners from -3.2 to 100.4 round outward to -4 and 101, a side of 105.
        return std::clamp<int64_t>(ceilInt(hi) - floorInt(lo), 1, drawnSideCap);
    };
    return bytesOf(side(minX, maxX), side(minY, maxY));
}

// Each picture's whole-pixel shift when every move amounts to one, so that
// the pictures are laid unchanged side by side; none when any move is more.
std::optional<std::vector<std::optional<Align::Shift>>> shifts(const std::vector<Picture>& pictures,
                                                               const Align::Solved& solved) {
    std::vector<std::optional<Align::Shift>> out(pictures.size());
    for (size_t i = 0; i < pictures.size() && i < solved.moves.size(); ++i) {
        const Bitmap32* picture = pictures[i].pict.get();
        // A picture without a move keeps an empty slot and does not stop the others from being
        // shifted.
        if (!picture || !solved.moves[i]) continue;
        out[i] = Align::wholeShift(*solved.moves[i], double(picture->w), double(picture->h));
        // One real turn, scaling or bend rules out shifting for the whole set, and every picture
        // but the reference is then drawn through its move.
        if (!out[i]) return std::nullopt;
    }
    return out;
}

} // namespace

std::vector<Placed> place(std::vector<Picture>& pictures, const Align::Solved& solved, Memory& memory) {
    // Worked out before the loop, which empties the pictures whose sizes it needs.
    const auto shifted = shifts(pictures, solved);
    std::vector<Placed> placed;
    for (size_t i = 0; i < pictures.size(); ++i) {
        Picture& picture = pictures[i];
        if (!picture.pict) continue;
        // Noted now because the picture is gone by the time its bytes are given back.
        const int64_t held = bytesOf(picture.pict->w, picture.pict->h);
        const std::optional<Align::Move>& move = i < solved.moves.size() ? solved.moves[i] : std::nullopt;
        if (int64_t(i) == solved.reference && move) {
            // The bitmap is handed over, not copied, so the charge made when it was opened stays
            // in force and nothing is given back.
            placed.push_back({picture.name, std::move(picture.pict), 0, 0});
            continue;
        }
        // Kept as it is, and so still held.
        if (shifted && (*shifted)[i]) {
            const Align::Shift at = *(*shifted)[i];
            placed.push_back({picture.name, std::move(picture.pict), at.x, at.y});
            continue;
        }
        if (move) {
            const int64_t estimate = drawnBytes(*picture.pict, Align::toMatrix(*move));
            // The estimate is charged before drawing, so a picture that would grow too large is
            // refused before its bitmap exists. Say 60 MB are left, the original holds 40, the
            // estimate is 50 and the drawing comes to 48: the count goes to 10, back to 60, down
            // to 12, and up to 52 once the original is dropped.
            memory.charge(estimate);
            Ops::Transformed drawn = drawThrough(*picture.pict, *move);
            memory.give(estimate);
            memory.charge(bytesOf(drawn.bitmap->w, drawn.bitmap->h));
            placed.push_back({picture.name, std::move(drawn.bitmap), drawn.x, drawn.y});
        }
        // Reached after drawing and also by a picture without a move, which is dropped here
        // without being placed. The bytes given back are really free only if nothing else still
        // shares the bitmap.
        picture.pict.reset();
        memory.give(held);
    }
    return placed;
}

// The panorama

Panorama build(const std::vector<Placed>& placed, double dpi, Memory& memory) {
    // Starts inside out, so the first picture sets all four edges. Pictures spanning -200 to 1000
    // and 800 to 2500 make a canvas 2700 wide, with the first at 0 and the second at 1000.
    int64_t minX = std::numeric_limits<int64_t>::max(), minY = minX;
    int64_t maxX = std::numeric_limits<int64_t>::min(), maxY = maxX;
    int64_t bytes = 0;
    for (const Placed& p : placed) {
        minX = std::min(minX, p.x), minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x + p.pic->w), maxY = std::max(maxY, p.y + p.pic->h);
        bytes += bytesOf(p.pic->w, p.pic->h);
    }
    // With nothing placed the edges would still be at their extremes, and subtracting them below
    // would overflow.
    if (placed.empty()) minX = minY = maxX = maxY = 0;
    // The layers' planes copy the placed pictures, which stay for blending.
    memory.charge(bytes);

    ++PhotomergeKit::panoramas;
    Panorama out;
    out.doc = std::make_shared<Document>(std::min(maxX - minX, maxSide), std::min(maxY - minY, maxSide), dpi);
    out.doc->name = Words::panoramaName + decimal(PhotomergeKit::panoramas);
    for (const Placed& p : placed) {
        auto layer = std::make_shared<RasterLayer>();
        layer->id = out.doc->newId();
        layer->name = p.name;
        layer->pixels->writeRect(p.x - minX, p.y - minY, *p.pic);
        out.doc->layers.push_back(layer);
        out.layers.push_back(layer);
        // Takes the placed bitmap itself, moved by the same offset as the layer, so blending masks
        // and layer pixels line up.
        out.canvas.push_back({p.pic, p.x - minX, p.y - minY});
    }
    if (!out.layers.empty()) out.doc->active = out.layers.back();
    return out;
}

// Auto-Align and Auto-Blend Layers

std::vector<std::shared_ptr<RasterLayer>> alignableLayers(const Document& doc) {
    std::vector<std::shared_ptr<RasterLayer>> out;
    for (const Document::WalkEntry& entry : doc.walk(true)) {
        const LayerPtr& layer = entry.layer;
        // Being active or being picked is enough, and a layer that is both is still added once.
        if (!layer || (layer != doc.active && !doc.picked.contains(layer->id))) continue;
        // Text, shape and smart-object layers hold pixels too, but only as a rendering.
        if (layer->kind() != LayerKind::raster) continue;
        auto raster = as<RasterLayer>(layer);
        // An empty layer has no bounds to read and nothing to line up, so it is passed over.
        if (!raster->pixels->bounds().isEmpty()) out.push_back(std::move(raster));
    }
    return out;
}

std::vector<Align::Item> items(const std::vector<std::shared_ptr<RasterLayer>>& layers) {
    std::vector<Align::Item> out;
    out.reserve(layers.size());
    for (const auto& layer : layers) {
        // Only the pixels are read, not the layer's mask. This has to happen before moveLayers,
        // which draws from these bitmaps and needs the old corners.
        const RectI b = layer->pixels->bounds();
        out.push_back({layer->pixels->readRect(b), b.x, b.y});
    }
    return out;
}

bool positionOrPixelsLocked(const std::vector<std::shared_ptr<RasterLayer>>& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const auto& l) { return l->lockMove || l->lockPixels; });
}

bool pixelsLocked(const std::vector<std::shared_ptr<RasterLayer>>& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const auto& l) { return l->lockPixels; });
}

namespace {

// The mask drawn through the matrix, over the layer's old bounds and its own
// content, each pixel laid over the background: the fading edges of a turned
// or bent move meet the background instead of reading as hidden.
std::shared_ptr<Tiles> movedMask(const Tiles& mask, const RectI& pixelBounds, const Matrix4x4& matrix) {
    // Content of the mask outside the layer's pixels would be cut off if only the pixel bounds
    // were drawn.
    const RectI area = pixelBounds.unionWith(mask.bounds());
    const Ops::Transformed drawn =
        Ops::transform(*mask.readRect(area), matrix, double(area.x), double(area.y), Resampling::bicubic);
    const int back = Px::b(mask.background());
    Bitmap32& bitmap = *drawn.bitmap;
    for (int64_t i = 0; i < bitmap.count(); ++i) {
        const uint32_t p = bitmap.px[i];
        const int a = Px::a(p);
        // Where drawing leaves a pixel half covered, the background makes up the rest: alpha 128
        // over a mask level of 0 with background 255 gives 127. The result is grey and opaque, as
        // a mask level is read from colour and not from alpha.
        bitmap.px[i] = LayerMasks::grey(Px::div255(a * Px::b(p) + (255 - a) * back));
    }
    // Keeps the old background, so everything beyond the drawn rectangle hides or shows as it did
    // before.
    auto plane = std::make_shared<Tiles>(mask.background());
    plane->writeRect(drawn.x, drawn.y, bitmap);
    return plane;
}

} // namespace

Moved moveLayers(const std::vector<std::shared_ptr<RasterLayer>>& layers, const std::vector<Align::Item>& items,
                 const Align::Solved& solved) {
    Moved out;
    const size_t n = std::min({layers.size(), items.size(), solved.moves.size()});
    // Without a usable reference no layer is touched and both counts stay 0.
    if (solved.reference < 0 || size_t(solved.reference) >= n) return out;
    const Align::Item& reference = items[size_t(solved.reference)];
    for (size_t i = 0; i < n; ++i) {
        if (int64_t(i) == solved.reference) continue;
        if (!solved.moves[i]) {
            ++out.stayed;
            continue;
        }
        const Align::Item& item = items[i];
        RasterLayer& layer = *layers[i];
        // Read from right to left: from the canvas to the layer's own corner, through the solved
        // move to the reference's corner, and back to the canvas. With the layer at (300, 50), the
        // reference at (100, 40) and a move of (210, 5), the layer's corner goes to (0, 0), then
        // (210, 5), then (310, 45).
        const Align::Move composed =
            Align::mul(Align::mul(Align::translation(double(reference.x), double(reference.y)), *solved.moves[i]),
                       Align::translation(-double(item.x), -double(item.y)));
        const Matrix4x4 matrix = Align::toMatrix(composed);
        // Drawn from the item's bitmap, with its canvas corner as origin because the composed
        // matrix works in canvas coordinates.
        const Ops::Transformed drawn =
            Ops::transform(*item.pic, matrix, double(item.x), double(item.y), Resampling::bicubic);
        auto pixels = std::make_shared<Tiles>(0u);
        pixels->writeRect(drawn.x, drawn.y, *drawn.bitmap);
        layer.pixels = pixels;
        // The mask goes through the same matrix, or it would no longer cover the same parts of the
        // picture. The old bounds come from the item, since layer.pixels already holds the moved
        // picture.
        if (layer.mask) layer.mask = movedMask(*layer.mask, RectI(item.x, item.y, item.pic->w, item.pic->h), matrix);
        ++out.moved;
    }
    return out;
}

// Words

std::string leftOutUnread(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return "Left out, as they could not be read: " + joined + ".";
}

std::string leftOutUnplaced(int64_t count) {
    return decimal(count) + " of the pictures shared too little with the others and " + (count == 1 ? "was" : "were") +
           " left out.";
}

std::optional<std::string> alignReport(const Moved& moved) {
    // When no layer stayed behind there is nothing to report, and this is tested first so that two
    // zero counts say nothing either.
    if (moved.stayed <= 0) return std::nullopt;
    if (moved.moved == 0) return std::string(Words::noneLinedUp);
    // The total leaves out the reference, which is in neither count: of four layers with one
    // staying, two of three are reported as lined up.
    return "Lined up " + decimal(moved.moved) + " of " + decimal(moved.moved + moved.stayed) + "; " +
           decimal(moved.stayed) + " shared too little with the others and stayed where " +
           (moved.stayed == 1 ? "it was" : "they were") + ".";
}

} // namespace vintor::Photomerge
