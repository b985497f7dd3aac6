/*
 * Lets the user draw a selection freehand and drag it elsewhere, then either heals the selected
 * area from the place it was dropped on or moves its pixels there. The base tool follows the
 * pointer from press to release and passes a limited, non-zero offset to the subclass through
 * dropped. There the pixels are read into bitmaps of their own, and the job works on those instead
 * of the document's tiles. A Content-Aware Move chains two jobs: the first fills the old place,
 * and its completion starts the second, which blends the piece in and commits both as one step.
 */
#include "VintorPicture/Shared/Tools/PatchTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorPicture/Shared/Tools/HealingJob.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <algorithm>
#include <exception>
#include <memory>

namespace vintor {

namespace PatchAreas {

// Near an edge the rim is cut off: a 20 x 20 selection at (0, 0) gives 22 x 22 at (0, 0), not 24 x
// 24 at (-2, -2).
RectI piece(const Selection& s, int64_t w, int64_t h) { return s.bounds().inflate(2).intersect(RectI(0, 0, w, h)); }

std::pair<int64_t, int64_t> limit(const RectI& piece, int64_t dx, int64_t dy, int64_t w, int64_t h) {
    if (piece.isEmpty()) return {0, 0};
    // The piece has to lie inside the picture already, so that the lower bound does not exceed the
    // upper one. With w = 100 and a piece from x = 10 to right = 30, dx may run from -10 to 70: 90
    // becomes 70 and -25 becomes -10.
    return {std::min(w - piece.right(), std::max(dx, -piece.x)), std::min(h - piece.bottom(), std::max(dy, -piece.y))};
}

RectI context(const RectI& piece, int64_t w, int64_t h) {
    if (piece.isEmpty()) return piece;
    // A 10 x 10 piece gets the least margin, 32, and so a 74 x 74 context; a 100 x 20 piece gets
    // 100 on each side, 300 x 220. Both are before the cut at the picture's edge.
    const int64_t margin = std::max<int64_t>({32, piece.w, piece.h});
    return piece.inflate(margin).intersect(RectI(0, 0, w, h));
}

// One pixel wider on each side than the piece. The hole grows the coverage by 2 pixels, so the
// third leaves a ring around it that the fill keeps.
RectI filled(const Selection& s, const RectI& context) { return s.bounds().inflate(3).intersect(context); }

std::vector<uint8_t> coverage(const Selection& s, const RectI& r) {
    // The area is held at 0 or more before the cast, because a negative one would become a huge
    // size_t.
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(r.area(), 0)));
    for (int64_t j = 0; j < r.h; ++j)
        for (int64_t i = 0; i < r.w; ++i) bytes[size_t(j * r.w + i)] = s.at(r.x + i, r.y + j);
    return bytes;
}

std::vector<uint8_t> hole(const Selection& s, const RectI& f, const RectI& context, const CancelToken& cancel) {
    std::vector<uint8_t> mask(size_t(std::max<int64_t>(context.area(), 0)), 0);
    if (f.isEmpty()) return mask;
    // The largest of 5 x 5 is the largest down a column of the largest along
    // each row, so every pixel reads 10 coverage bytes instead of 25. `across`
    // holds the rows of f and 2 more above and below.
    const int64_t rows = f.h + 4;
    std::vector<uint8_t> across(size_t(rows * f.w));
    for (int64_t j = 0; j < rows; ++j) {
        cancel.check();
        // Row j of `across` is picture row f.y - 2 + j. Rows and columns reach 2 pixels past f, so
        // at the picture's edge the selection is asked for positions outside it.
        const int64_t y = f.y - 2 + j;
        for (int64_t i = 0; i < f.w; ++i) {
            const int64_t x = f.x + i;
            uint8_t most = 0;
            for (int64_t k = -2; k <= 2; ++k) most = std::max(most, s.at(x + k, y));
            across[size_t(j * f.w + i)] = most;
        }
    }
    for (int64_t j = 0; j < f.h; ++j) {
        cancel.check();
        // The mask is laid out by the context, not by f. With a context 74 wide at (10, 10) and f
        // at (39, 39), the first row starts at 29 * 74 + 29 = 2175. f must lie within the context,
        // as filled makes sure, or this would write outside the mask.
        uint8_t* row = mask.data() + (f.y + j - context.y) * context.w + (f.x - context.x);
        for (int64_t i = 0; i < f.w; ++i) {
            uint8_t most = 0;
            // Rows j to j + 4 of `across` are picture rows f.y + j - 2 to f.y + j + 2, the column
            // centred on this pixel.
            for (int64_t k = 0; k < 5; ++k) most = std::max(most, across[size_t((j + k) * f.w + i)]);
            row[i] = most >= 64 ? 255 : 0;
        }
    }
    return mask;
}

} // namespace PatchAreas

void OutlineDragTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    const Document& d = h->document();
    // The pixel under the pointer decides: 12.7 falls in pixel 12. On a soft edge with coverage
    // below 128 the press starts a new outline instead of a drag.
    if (d.selection && d.selection->at(floorInt(info.doc.x), floorInt(info.doc.y)) >= 128) {
        const std::optional<PixelTarget> target = h->pixelTarget(verb());
        if (!target || target->onMask) {
            h->toast(refusal(), false);
            return;
        }
        dragging = true;
        from = info.doc;
        dx = dy = 0;
        return;
    }
    // A click without movement leaves this single point, which the release then discards.
    lasso = {info.doc};
    drawing = true;
}

void OutlineDragTool::limitOffset(const Selection& s, int64_t w, int64_t h) {
    const auto [x, y] = PatchAreas::limit(PatchAreas::piece(s, w, h), dx, dy, w, h);
    dx = x;
    dy = y;
}

void OutlineDragTool::followPointer(ToolHost& host, ToolPoint at) {
    const Document& d = host.document();
    if (!d.selection) return;
    // Measured from the press each time, not added up from move to move, so rounding does not
    // build up and a limited offset follows again once the pointer comes back.
    dx = roundInt(at.x - from.x);
    dy = roundInt(at.y - from.y);
    if (limitsWhileDragging()) limitOffset(*d.selection, d.width(), d.height());
    SelectionPtr preview = Select::moved(d.selection, dx, dy);
    // An empty preview, not none: none would show the document's selection.
    if (!preview) preview = std::make_shared<Selection>(d.width(), d.height());
    host.setPreviewSelection(std::move(preview));
}

void OutlineDragTool::move(const PointerInfo& info, bool pressed) {
    if (!pressed) return;
    auto h = host.lock();
    if (!h) return;
    if (drawing) {
        lasso.push_back(info.doc);
        h->redrawCanvas();
    } else if (dragging) {
        followPointer(*h, info.doc);
    }
}

// The release's own position is not read: a drag ends with the offset of the last move.
void OutlineDragTool::up(const PointerInfo&) {
    auto h = host.lock();
    if (!h) return;
    if (drawing) {
        drawing = false;
        // Emptied first: setting the selection finishes the tool.
        std::vector<ToolPoint> outline;
        outline.swap(lasso);
        // Fewer than three points enclose no area; the selection then stays as it was.
        if (outline.size() > 2) {
            const Document& d = h->document();
            std::vector<Select::Point> points;
            points.reserve(outline.size());
            for (const ToolPoint& p : outline) points.emplace_back(p.x, p.y);
            h->setSelection(Select::polygon(d.width(), d.height(), points, true), selectionStep());
        }
        h->redrawCanvas();
        return;
    }
    if (!dragging) return;
    dragging = false;
    h->setPreviewSelection(nullptr);
    const Document& d = h->document();
    // A shared pointer of its own keeps this selection alive for the tool's job, even if the
    // document gets another one meanwhile.
    const SelectionPtr selection = d.selection;
    if (!selection) return;
    // Needed here for the tools that leave the preview unlimited. It can bring the offset down to
    // (0, 0), which counts as no move.
    limitOffset(*selection, d.width(), d.height());
    if (dx == 0 && dy == 0) return;
    dropped(*h, selection);
}

void OutlineDragTool::finish() {
    drawing = false;
    lasso.clear();
    if (auto h = host.lock()) {
        h->setPreviewSelection(nullptr);
        h->redrawCanvas();
    }
}

void OutlineDragTool::draw(ToolOverlay& overlay, const OverlayView&) const {
    if (lasso.size() < 2) return;
    drawOutline(overlay, OverlayShape::Kind::line, lasso);
}

namespace {

// A failed job's sentence in the status bar; a stop shows nothing.
void showFailure(ToolHost& host, const std::exception_ptr& error) {
    // A null pointer must not be rethrown. A job can also end without a result and without an
    // error, and then there is nothing to say.
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
    } catch (const std::exception& failure) {
        host.toast(failure.what(), false);
    } catch (...) {
        host.toast("The healing could not be done.", false);
    }
}

} // namespace

// Patch

void PatchTool::dropped(ToolHost& host, const SelectionPtr& selection) {
    const Document& d = host.document();
    const RectI r = PatchAreas::piece(*selection, d.width(), d.height());
    const std::optional<PixelTarget> target = host.pixelTarget(verb());
    if (!target || target->onMask) return;
    // A step held back must not wait behind the job.
    host.flushCommit();
    const std::shared_ptr<const Bitmap32> under = target->tiles->readRect(r);
    // The selected place r is what changes; the drop place only supplies pixels. With r at (8, 8)
    // and an offset of (100, 0), the copy is read at (108, 8). The limited offset keeps it inside
    // the picture, so both bitmaps and the mask have the same size.
    const std::shared_ptr<const Bitmap32> copied = target->tiles->readRect(r.offset(dx, dy));
    auto mask = std::make_shared<const std::vector<uint8_t>>(PatchAreas::coverage(*selection, r));
    HealingJob job;
    job.title = "Patching";
    job.step = "Patch";
    job.target = target->tiles;
    job.rect = r;
    if (target->layer && target->layer->lockAlpha) job.keepAlphaOf = under;
    job.work = [under, copied, mask](const CancelToken& cancel, const std::function<void(double)>&) {
        return Heal::blend(*under, *copied, *mask, cancel);
    };
    runHealingJob(host, std::move(job));
}

// Content-Aware Move

namespace {

// One move as its jobs pass it on: what was read at the release.
struct MoveJob {
    std::shared_ptr<Tiles> target;
    bool keepAlpha = false;
    bool extend = false;
    SelectionPtr selection;
    int64_t dx = 0;
    int64_t dy = 0;
    // All three are in document pixels at the old place; only blendPiece applies the offset.
    RectI piece, context, filled;
    std::shared_ptr<const Bitmap32> pieceBits, contextBits;
    std::shared_ptr<const std::vector<uint8_t>> mask;
};

// The piece blended in at its new place, the selection moved with it, one step.
void blendPiece(ToolHost& host, const std::shared_ptr<const MoveJob>& move, bool fillWritten) {
    const RectI place = move->piece.offset(move->dx, move->dy);
    // Read after the fill was written, so where the new place overlaps the old one the piece is
    // blended over the filled pixels.
    const std::shared_ptr<const Bitmap32> under = move->target->readRect(place);
    const std::weak_ptr<ToolHost> weak = host.handle();
    host.runPixelJob(
        "Content-Aware Move",
        [move, under](const CancelToken& cancel, const std::function<void(double)>&) {
            return Heal::blend(*under, *move->pieceBits, *move->mask, cancel);
        },
        [weak, move, under, place, fillWritten](std::shared_ptr<Bitmap32> result, std::exception_ptr error) {
            auto h = weak.lock();
            if (!h) return;
            Document& d = h->document();
            // Anything that took the plane away has changed the document itself: leave it be.
            if (!planeInDocument(d, move->target.get())) return;
            if (!result || result->w != place.w || result->h != place.h) {
                // The old place must not stay filled.
                if (fillWritten) {
                    // The fill is in the tiles but not committed yet, so going back to the last
                    // step removes just that. It relies on the flush in dropped.
                    d.history().revert();
                    d.invalidateAll();
                    h->redrawCanvas();
                }
                showFailure(*h, error);
                return;
            }
            if (move->keepAlpha) PaintTool::keepAlpha(*result, *under);
            move->target->writeRect(place.x, place.y, *result);
            // Set on the document directly, so that the commit below takes the pixels and the
            // selection as one step.
            d.selection = Select::nullIfEmpty(Select::moved(move->selection, move->dx, move->dy));
            d.notifySelection();
            // Covers both the new place and the surroundings of the old one, which the first job's
            // completion changed without invalidating.
            d.invalidate(place.unionWith(move->context));
            h->commit("Content-Aware Move");
            h->redrawCanvas();
        });
}

} // namespace

void ContentMoveTool::dropped(ToolHost& host, const SelectionPtr& selection) {
    const Document& d = host.document();
    const std::optional<PixelTarget> target = host.pixelTarget(verb());
    if (!target || target->onMask) return;
    // A failed blend goes back to the last step: a step held back must be in it.
    host.flushCommit();
    auto move = std::make_shared<MoveJob>();
    move->target = target->tiles;
    move->keepAlpha = target->layer && target->layer->lockAlpha;
    move->extend = mode == 1;
    move->selection = selection;
    move->dx = dx;
    move->dy = dy;
    move->piece = PatchAreas::piece(*selection, d.width(), d.height());
    move->context = PatchAreas::context(move->piece, d.width(), d.height());
    move->filled = PatchAreas::filled(*selection, move->context);
    // Must be read before the fill overwrites the old place, since this is the content that moves.
    move->pieceBits = target->tiles->readRect(move->piece);
    move->contextBits = target->tiles->readRect(move->context);
    move->mask = std::make_shared<const std::vector<uint8_t>>(PatchAreas::coverage(*selection, move->piece));
    const std::shared_ptr<const MoveJob> job = move;
    const std::weak_ptr<ToolHost> weak = host.handle();
    host.runPixelJob(
        "Content-Aware Move",
        [job](const CancelToken& cancel, const std::function<void(double)>& progress) -> std::shared_ptr<Bitmap32> {
            // Extend leaves the old place as it is. The clone only gives the completion a result
            // of the expected size; none of it is written.
            if (job->extend) return job->contextBits->clone();
            const std::vector<uint8_t> hole = PatchAreas::hole(*job->selection, job->filled, job->context, cancel);
            return Heal::fill(*job->contextBits, hole, nullptr, 1, cancel, progress);
        },
        [weak, job](std::shared_ptr<Bitmap32> result, std::exception_ptr error) {
            auto h = weak.lock();
            if (!h) return;
            if (!planeInDocument(h->document(), job->target.get())) return;
            if (!result || result->w != job->context.w || result->h != job->context.h) {
                showFailure(*h, error);
                return;
            }
            bool written = false;
            if (!job->extend && !job->filled.isEmpty()) {
                const RectI f = job->filled, c = job->context;
                // The result covers the whole context, but only the filled part goes back, cut out
                // at f's position within the context. `before` holds the same pixels from before
                // the fill, for their transparency.
                Bitmap32 cut(f.w, f.h), before(f.w, f.h);
                for (int64_t y = 0; y < f.h; ++y)
                    for (int64_t x = 0; x < f.w; ++x) {
                        cut(x, y) = (*result)(f.x - c.x + x, f.y - c.y + y);
                        before(x, y) = (*job->contextBits)(f.x - c.x + x, f.y - c.y + y);
                    }
                if (job->keepAlpha) PaintTool::keepAlpha(cut, before);
                job->target->writeRect(f.x, f.y, cut);
                written = true;
            }
            // Started only now because it reads the tiles with the fill in them. `written` tells
            // it whether a failure has something to undo.
            blendPiece(*h, job, written);
        });
}

// The options bar's items

namespace ToolOptions {

namespace {

void addContentMoveItems(std::vector<OptionItem>& list, const std::shared_ptr<ContentMoveTool>& tool) {
    list.push_back(item("camove.modeLabel", "Mode", OptionItem::Label{}));
    list.push_back(item("camove.mode", "Mode",
                        OptionItem::Popup{{"Move", "Extend"}, [tool] { return tool->mode; },
                                          [tool](int64_t i) {
                                              // An index outside the two entries is ignored, so
                                              // mode stays 0 or 1.
                                              if (i == 0 || i == 1) tool->mode = i;
                                          }}));
    list.push_back(item("camove.hint", "Draw round what to move (or select it), then drag it to its new place.",
                        OptionItem::Label{}));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> ContentMoveTool::options(const std::weak_ptr<ToolHost>&) {
    std::vector<OptionItem> list;
    ToolOptions::addContentMoveItems(list, ToolOptions::held(*this));
    return list;
}

std::optional<std::vector<OptionItem>> PatchTool::options(const std::weak_ptr<ToolHost>&) {
    return ToolOptions::hinted({}, *this);
}

} // namespace vintor
