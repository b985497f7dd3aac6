/*
 * Hands a healing computation to the host as a pixel job and writes the result into its target
 * plane. The document can change between start and completion, so the completion first looks for
 * the plane among the quick mask, the channels and the layers' masks and pixels. A usable result
 * is then written, invalidated and committed in that order; a failed one is undone and, unless it
 * was cancelled, reported.
 */
#include "VintorPicture/Shared/Tools/HealingJob.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace vintor {

bool planeInDocument(const Document& doc, const Tiles* plane) {
    if (!plane) return false;
    // Planes are compared by address alone; an equal copy does not count.
    if (doc.quickMask.get() == plane) return true;
    for (const auto& channel : doc.channels)
        if (channel && channel->pixels.get() == plane) return true;
    for (const auto& entry : doc.walk(true)) {
        if (entry.layer->mask.get() == plane) return true;
        if (const auto raster = as<RasterLayer>(entry.layer); raster && raster->pixels.get() == plane) return true;
    }
    return false;
}

void runHealingJob(ToolHost& host, HealingJob job) {
    // Without work or a target nothing is committed; the area already drawn over is just
    // refreshed.
    if (!job.work || !job.target) {
        if (!job.redrawn.isEmpty()) host.redrawCanvasArea(job.redrawn);
        return;
    }
    // The job must not keep the host alive, and the completion gives up if the host has gone.
    const std::weak_ptr<ToolHost> weak = host.handle();
    ToolHost::PixelJob work = std::move(job.work);
    // Copied first: the completion below takes the job itself.
    const std::string title = job.title;
    host.runPixelJob(
        title, std::move(work),
        [weak, job = std::move(job)](std::shared_ptr<Bitmap32> result, std::exception_ptr error) mutable {
            auto window = weak.lock();
            if (!window) return;
            if (!job.redrawn.isEmpty()) window->redrawCanvasArea(job.redrawn);
            Document& doc = window->document();
            const bool held = planeInDocument(doc, job.target.get());
            // A result of the wrong size is treated like a missing one. The undo is skipped when
            // the plane has left the document, and without an exception the job ends silently.
            if (!result || result->w != job.rect.w || result->h != job.rect.h) {
                if (held && job.undo) job.undo();
                if (!error) return;
                try {
                    std::rethrow_exception(error);
                } catch (const CancelledError&) {
                } catch (const std::exception& failure) {
                    window->toast(job.failurePrefix + failure.what(), false);
                } catch (...) {
                    window->toast(job.failurePrefix.empty() ? "The healing could not be done."
                                                            : job.failurePrefix + "an unknown error.",
                                  false);
                }
                return;
            }
            // The plane may have left the document meanwhile; a result for it
            // must not land on whatever stands there now.
            if (!held) return;
            if (job.keepAlphaOf && job.keepAlphaOf->w == result->w && job.keepAlphaOf->h == result->h)
                PaintTool::keepAlpha(*result, *job.keepAlphaOf);
            // Empty changes mean the whole rectangle, not nothing.
            const RectI put = job.changes.isEmpty() ? job.rect : job.changes.intersect(job.rect);
            if (put == job.rect) {
                job.target->writeRect(job.rect.x, job.rect.y, *result);
            } else if (!put.isEmpty()) {
                Bitmap32 part(put.w, put.h, Bitmap32::Unfilled{});
                // Both offsets are relative to the result's corner: with job.rect at (10, 20) and
                // put at (14, 23), copying starts at column 4 of row 3.
                for (int64_t y = 0; y < put.h; ++y)
                    std::copy_n(result->row(put.y - job.rect.y + y) + (put.x - job.rect.x), put.w, part.row(y));
                job.target->writeRect(put.x, put.y, part);
            }
            doc.invalidate(put);
            // Runs once the pixels are in place but before the step is committed.
            if (job.written) job.written();
            window->commit(job.step);
            // Only the written part looks different.
            window->redrawCanvasArea(put);
        });
}

} // namespace vintor
