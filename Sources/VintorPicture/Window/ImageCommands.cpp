// The Image menu's whole-picture commands: quarter turns and flips, Crop to
// Selection, Trim, Straighten, Grayscale, Image Size, Canvas Size and Rotate
// Canvas by an angle. Each ends in one titled step or changes nothing.
// Duplicate opens a copy of the picture as a new, unsaved document.

#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Edit/Grayscale.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/Merge.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SizeDialogs.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/Files/PictureSizes.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Window/ImageCommands.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vintor {

namespace {

// Changes the picture as a whole and makes each change one undoable step. A command ends the
// running tool, lets DocOps change the document, and hands over to canvasChanged, which redraws,
// notifies, commits and refreshes the window; Grayscale, which keeps the canvas, commits by
// itself. Image Size and Canvas Size also record a step, and playing one goes back through the
// same resizeImage or setCanvasSize as the dialog. Content-aware straightening is the one change
// that spans a job: it turns the picture, locks the window while the corners are filled, then
// commits or reverts. Duplicate leaves its source's content as it is and fills a new document.
constexpr const char* imageCmdArtboardsMessage =
    "The artboards are now ordinary groups with masks: a board cannot stay a box once the picture is turned or seen "
    "in perspective.";
constexpr const char* imageCmdCornersMessage = "The corners could not be filled.";

// The name without its extension (the part after the last dot of its last
// component, unless that dot begins it), then " copy".
std::string imageCmdCopyName(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    // The dot must come after the start of the last component: "photo.png" gives "photo copy",
    // while ".png" and "a.b/photo" keep their whole names, giving ".png copy" and "a.b/photo
    // copy".
    const bool extension = dot != std::string::npos && dot > start;
    return (extension ? name.substr(0, dot) : name) + " copy";
}

// Straighten's corner filling: a layer's whole canvas and the holes to make.
struct ImageCmdFill {
    std::shared_ptr<RasterLayer> layer;
    std::shared_ptr<Bitmap32> pixels;
    // One byte a pixel, row by row over the canvas: 255 is to be filled, 0 stays.
    std::vector<uint8_t> hole;
};

// One layer's outcome: the filled pixels, or why there are none.
struct ImageCmdFilled {
    // Null when the filling failed; error then says why.
    std::shared_ptr<Bitmap32> pixels;
    std::string error;
};

// Opaque at all four canvas corners: a picture that covered the canvas before the turn.
bool imageCmdCoversCorners(const Layer& layer, int64_t w, int64_t h) {
    // Checked before the cast below, which holds for raster layers only. One corner that is even
    // slightly transparent rules the layer out.
    if (layer.kind() != LayerKind::raster) return false;
    const Tiles& p = *layer.as<RasterLayer>()->pixels;
    return Px::a(p.get(0, 0)) == 255 && Px::a(p.get(w - 1, 0)) == 255 && Px::a(p.get(0, h - 1)) == 255 &&
           Px::a(p.get(w - 1, h - 1)) == 255;
}


} // namespace

// The common ending of the canvas changes. Call it once, after the document has its new shape: it
// commits, so whatever is altered later is not in this step. The redraw comes first so that the
// committed step and the refreshed thumbnails show the sharp pixels.
void ImageMenu::canvasChanged(PictureWindowController& w, const std::string& title) {
    Document& d = w.doc();
    // The operations turn, mirror, move and scale text and shape settings with
    // the pixels; those pixels are a cache, drawn again sharp from the settings.
    Vector::renderAll(d);
    d.notifyResized();
    d.invalidateAll();
    d.notifyLayers();
    d.notifySelection();
    w.commit(title);
    w.canvas->keepZoomOrFit(w.canvas->zoom());
    w.layersPanel->clearThumbnails();
    w.layersPanel->reload();
}

// Whole-picture turns, flips, crops, sizes and Grayscale, each one titled step.
namespace ImageMenu {

// Marks the pixels of a w by h canvas that the picture no longer covers after turning clockwise by
// degrees about its centre, and tells whether there are any. The canvas itself is taken to keep
// its size.
bool straightenHoles(int64_t w, int64_t h, double degrees, std::vector<uint8_t>& hole) {
    const double g = degrees * M_PI / 180, c = std::cos(g), s = std::sin(g);
    const double cx = double(w) / 2, cy = double(h) / 2;
    std::array<std::pair<double, double>, 4> corner;
    const std::array<std::pair<double, double>, 4> plain = {
        std::pair{0.0, 0.0}, std::pair{double(w), 0.0}, std::pair{double(w), double(h)}, std::pair{0.0, double(h)}};
    for (size_t i = 0; i < 4; ++i) {
        const auto [x, y] = plain[i];
        // With y pointing down this turns clockwise. On a 200 by 100 canvas turned by 90, the
        // corner (0, 0) lands at (150, -50), above the canvas and to the right.
        corner[i] = {c * (x - cx) - s * (y - cy) + cx, s * (x - cx) + c * (y - cy) + cy};
    }
    // Sized and cleared here, so the caller's vector may hold anything before.
    hole.assign(size_t(w * h), 0);
    bool any = false;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const double px = double(x) + 0.5, py = double(y) + 0.5;
            double nearest = 1e300;
            for (size_t i = 0; i < 4; ++i) {
                const auto [ax, ay] = corner[i];
                const auto [bx, by] = corner[(i + 1) % 4];
                const double ex = bx - ax, ey = by - ay;
                const double length = std::hypot(ex, ey);
                // The cross product over the edge's length is the signed distance from that edge,
                // positive inside because the corners run clockwise on the screen. The smallest of
                // the four says how deep the pixel's centre lies in the picture; outside it is
                // negative.
                nearest = std::min(nearest, (ex * (py - ay) - ey * (px - ax)) / length);
            }
            // Pixels up to 1.5 inside the edge are marked too, so the blended rim is filled along
            // with the empty corner. At a turn of 0 a centre in row 0 lies 0.5 deep and is marked,
            // one in row 1 lies 1.5 deep and is not.
            if (nearest < 1.5) {
                hole[size_t(y * w + x)] = 255;
                any = true;
            }
        }
    return any;
}

namespace {

void rotate90CW(PictureWindowController& w) {
    w.finishTool();
    DocOps::rotate(w.doc(), 90);
    ImageMenu::canvasChanged(w, "Rotate Image");
}

void rotate90CCW(PictureWindowController& w) {
    w.finishTool();
    // Three quarter turns clockwise are one anticlockwise.
    DocOps::rotate(w.doc(), 270);
    ImageMenu::canvasChanged(w, "Rotate Image");
}

void rotate180(PictureWindowController& w) {
    w.finishTool();
    DocOps::rotate(w.doc(), 180);
    ImageMenu::canvasChanged(w, "Rotate Image");
}

void flipCanvasH(PictureWindowController& w) {
    w.finishTool();
    DocOps::flip(w.doc(), true);
    ImageMenu::canvasChanged(w, "Flip Canvas");
}

void flipCanvasV(PictureWindowController& w) {
    w.finishTool();
    DocOps::flip(w.doc(), false);
    ImageMenu::canvasChanged(w, "Flip Canvas");
}

void cropToSelection(PictureWindowController& w) {
    Document& d = w.doc();
    if (!d.selection) {
        w.toast("Select an area to crop to.", false);
        return;
    }
    w.finishTool();
    // Asked again because finishing the tool may have taken the selection away, and the next line
    // dereferences it.
    if (!d.selection) return;
    // The last argument deletes what falls outside the new canvas; Trim and Canvas Size pass false
    // and keep it.
    DocOps::setCanvas(d, d.selection->bounds(), true);
    // Dropped only after its bounds have been used, and before the commit, so the step holds the
    // cropped picture without a selection.
    d.selection = nullptr;
    ImageMenu::canvasChanged(w, "Crop");
}

void trim(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    // Measured after finishTool, so the bounds are those of the picture as the tool leaves it. An
    // empty picture and one that already fills its canvas both end without a step.
    const RectI content = DocOps::contentBounds(d);
    if (content.isEmpty() || content == d.canvas()) {
        w.toast("There are no transparent edges to trim.", false);
        return;
    }
    DocOps::setCanvas(d, content, false);
    ImageMenu::canvasChanged(w, "Trim");
}

void toGrayscale(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    if (DocOps::toGrayscale(d)) {
        // The Black & White layer it added on top is asked about as the one more it is.
        const LayerPtr added = d.layers.back();
        // Taken off while roomFor asks, so that the layer is not counted both as present and as
        // the one to come. On a refusal the history is reverted, which undoes the conversion
        // before anything is committed.
        d.layers.pop_back();
        if (!LayerTree::roomFor(w, "Grayscale", 1)) {
            w.revertHistory();
            return;
        }
        d.layers.push_back(added);
    }
    // The canvas keeps its size, so this commits and redraws without the resize notice and zoom
    // handling of canvasChanged.
    w.commit("Grayscale");
    d.invalidateAll();
    d.notifyLayers();
    w.layersPanel->reload();
}

void imageSize(PictureWindowController& w) {
    w.finishTool();
    // The window can go away while the dialog is open. The reference w may be used again only when
    // this pointer is still set.
    QPointer<PictureWindowController> self(&w);
    const auto answer = SizeDialogs::imageSize(w.doc(), w.window);
    if (!self || !answer) return;
    ImageMenu::resizeImage(w, answer->width, answer->height, answer->quality);
}

void canvasSize(PictureWindowController& w) {
    w.finishTool();
    QPointer<PictureWindowController> self(&w);
    const auto rect = SizeDialogs::canvasSize(w.doc(), w.window);
    if (!self || !rect) return;
    ImageMenu::setCanvasSize(w, *rect);
}

void rotateArbitrary(PictureWindowController& w) {
    w.finishTool();
    constexpr double most = 359.99;
    const char* key = "rotate.angle";
    // The ruler's line proposes its levelling turn. UserDefaults::standard() is
    // the in-memory store in self-check mode, so the user's value stays as it was.
    if (const auto turn = w.toolField<RulerTool>(Tools::ruler).turn())
        UserDefaults::standard().set(key, JSON::real(std::round(*turn * 100) / 100));
    QPointer<PictureWindowController> self(&w);
    const auto angle = NumberDialog::number({.title = "Rotate Canvas",
                                             .label = "Angle (clockwise; minus: anticlockwise)",
                                             .unit = "°",
                                             .value = 15,
                                             .min = -most,
                                             .max = most,
                                             .key = key},
                                            w.window);
    // Cancelling, or an angle that would round to 0.00, leaves the picture without a step.
    if (!self || !angle || std::abs(*angle) < 0.005) return;
    Document& d = w.doc();
    // Must be asked before the turn, which makes the boards ordinary groups; afterwards there
    // would be none to tell about.
    const bool boards = !Artboards::all(d).empty();
    w.finishTool();
    DocOps::rotateAny(d, *angle, true);
    ImageMenu::canvasChanged(w, "Rotate Canvas");
    if (boards) w.toast(imageCmdArtboardsMessage, false);
}

} // namespace
} // namespace ImageMenu

// Serves the dialog and played steps. The present size and a refused one both return before the
// tool is finished, so neither commits nor records anything; a caller that changes only the
// resolution has to commit that itself.
void ImageMenu::resizeImage(PictureWindowController& w, int64_t width, int64_t height, Resampling quality) {
    Document& d = w.doc();
    if (width == d.width() && height == d.height()) return;
    if (SizeDialogs::refusal(width, height, false)) return;
    // Compared before the resize, while the document still has its old sides. From 4000 by 3000, a
    // size of 1000 by 750 keeps the proportion; 1000 by 700 gives 1.43 against 1.33 and does not.
    const bool keep = std::abs(double(width) / double(height) - double(d.width()) / double(d.height())) < 0.01;
    w.finishTool();
    DocOps::resize(d, width, height, quality);
    ImageMenu::canvasChanged(w, "Image Size");
    ImageMenu::recordImageSize(width, height, quality, d.dpi, keep);
}

// The rectangle is the new canvas in the old one's coordinates, so a negative x adds room on the
// left. A refused size changes nothing.
void ImageMenu::setCanvasSize(PictureWindowController& w, const RectI& rect) {
    Document& d = w.doc();
    if (SizeDialogs::refusal(rect.w, rect.h, true)) return;
    // Turns the offset into the share of the added width or height that lies before the old
    // picture. From 200 to 300 pixels, at -50 gives 50 / 100 = 0.5, centred; at 0 gives 0 and at
    // -100 gives 1. An unchanged side has nothing to divide by and counts as centred. The old
    // sizes are needed, so this runs before setCanvas.
    auto fraction = [](int64_t at, int64_t now, int64_t old) {
        if (now == old) return 0.5;
        return std::clamp(-double(at) / double(now - old), 0.0, 1.0);
    };
    const double ax = fraction(rect.x, rect.w, d.width());
    const double ay = fraction(rect.y, rect.h, d.height());
    w.finishTool();
    DocOps::setCanvas(d, rect, false);
    ImageMenu::canvasChanged(w, "Canvas Size");
    ImageMenu::recordCanvasSize(rect, ax, ay);
}

// Turns the picture so that a line drawn at this angle becomes level or upright. The empty corners
// are then either cropped away or, with contentAware, filled in the layers that covered the
// canvas.
void PictureWindowController::straighten(double degrees, bool contentAware, bool deleteOutside) {
    if (!std::isfinite(degrees)) return;
    // A line within 45 degrees of level is made level, a steeper one upright.
    double turn = -std::fmod(degrees, 360.0);
    while (turn > 45) turn -= 90;
    while (turn <= -45) turn += 90;
    if (std::abs(turn) < 0.01) {
        toast("That line is already level.", false);
        return;
    }
    finishTool();
    Document& d = doc();
    const int64_t w = d.width(), h = d.height();
    // Collected before the turn, because afterwards the corners are empty and no layer would pass
    // the test.
    std::vector<std::shared_ptr<RasterLayer>> candidates;
    for (const auto& entry : d.walk(true))
        if (imageCmdCoversCorners(*entry.layer, w, h))
            candidates.push_back(std::static_pointer_cast<RasterLayer>(entry.layer));
    if (!Artboards::all(d).empty()) toast(imageCmdArtboardsMessage, false);
    if (!contentAware) {
        // The canvas keeps its size during the turn and is then cut to the rectangle that fits
        // inside the turned picture, worked out from the old width and height.
        DocOps::rotateAny(d, turn, false);
        DocOps::setCanvas(d, DocOps::inscribed(w, h, turn), deleteOutside);
        ImageMenu::canvasChanged(*this, "Straighten");
        return;
    }
    // From the first change until the job has ended nothing may reach the
    // document: a revert would throw it away with the turn.
    straightening = true;
    busy = true;
    root->setEnabled(false);
    // Takes the controller as an argument instead of capturing this, since the job's ending also
    // uses it and reaches the window through a QPointer.
    auto endStraightening = [](PictureWindowController& c) {
        c.straightening = false;
        c.busy = false;
        c.root->setEnabled(true);
    };
    DocOps::rotateAny(d, turn, false);
    std::vector<ImageCmdFill> fills;
    for (const auto& layer : candidates) {
        // Read after the turn, at the old canvas size, so the pixels match the mask computed from
        // the same w, h and turn.
        ImageCmdFill fill{layer, layer->pixels->readRect(RectI(0, 0, w, h)), {}};
        if (ImageMenu::straightenHoles(w, h, turn, fill.hole)) fills.push_back(std::move(fill));
    }
    // With no layer to fill, the lock is released and the turn is committed at once, its corners
    // left as they are.
    if (fills.empty()) {
        endStraightening(*this);
        ImageMenu::canvasChanged(*this, "Straighten");
        return;
    }
    // Both lists keep the same order: entry i of the work, and later of the results, belongs to
    // layers[i]. The job gets only pixels and masks; the layers are written in its ending.
    std::vector<std::pair<std::shared_ptr<Bitmap32>, std::vector<uint8_t>>> work;
    std::vector<std::shared_ptr<RasterLayer>> layers;
    for (auto& fill : fills) {
        work.emplace_back(fill.pixels, std::move(fill.hole));
        layers.push_back(fill.layer);
    }
    using Results = std::vector<ImageCmdFilled>;
    QPointer<PictureWindowController> self(this);
    BusySheet::run<Results>(
        "Filling the corners", window, false,
        [work = std::move(work)](CancelToken& cancel, const BusySheet::Progress& progress) {
            Results results;
            const double count = double(work.size());
            for (size_t i = 0; i < work.size(); ++i) {
                const auto& [pixels, hole] = work[i];
                try {
                    results.push_back({Heal::fill(*pixels, hole, nullptr, 1, cancel,
                                                  [&](double f) {
                                                      // Each layer counts for an equal share: halfway
                                                      // through the second of four this reports (1 + 0.5)
                                                      // / 4 = 0.375.
                                                      if (progress) progress((double(i) + f) / count);
                                                  }),
                                       {}});
                } catch (const CancelledError&) {
                    // A cancel ends the whole job instead of being noted as one layer's failure.
                    throw;
                } catch (const std::exception& e) {
                    // A failed layer still adds an entry, which keeps the results in step with the
                    // layers, and the remaining layers are filled all the same.
                    results.push_back({nullptr, e.what()});
                }
            }
            return results;
        },
        [self, layers, endStraightening](std::optional<Results> results, std::exception_ptr error) {
            if (!self) return;
            PictureWindowController& c = *self;
            endStraightening(c);
            Document& doc = c.doc();
            if (results) {
                for (size_t i = 0; i < results->size() && i < layers.size(); ++i) {
                    const ImageCmdFilled& r = (*results)[i];
                    // A layer without a result keeps its turned pixels with the corners unfilled.
                    // The user is told, and the step is still committed with the others.
                    if (r.pixels) layers[i]->pixels->writeRect(0, 0, *r.pixels);
                    else UI::tell(imageCmdCornersMessage, r.error, {}, c.window);
                }
                ImageMenu::canvasChanged(c, "Straighten");
                return;
            }
            // Cancelled or failed as a whole: the turn was never committed, so reverting brings
            // back the picture from before it. The notices of canvasChanged are repeated here
            // because calling it would commit a step.
            doc.history().revert();
            doc.notifyResized();
            doc.invalidateAll();
            doc.notifyLayers();
            doc.notifySelection();
            c.canvas->keepZoomOrFit(c.canvas->zoom());
            c.layersPanel->clearThumbnails();
            c.layersPanel->reload();
            if (error) UI::tell(imageCmdCornersMessage, friendly(error), {}, c.window);
            else c.toast("Straighten was cancelled.", false);
        });
}

// Layers, channels and animation are copied as objects of their own, so that editing one document
// does not change the other.
PictureDocument* ImageMenu::duplicate(PictureWindowController& w) {
    w.finishTool();
    const Document& old = w.doc();
    auto copy = std::make_shared<Document>(old.width(), old.height(), old.dpi);
    copy->name = imageCmdCopyName(old.name);
    copy->layers.reserve(old.layers.size());
    for (const auto& layer : old.layers) copy->layers.push_back(layer ? layer->clone() : nullptr);
    copy->guides = old.guides;
    copy->paths = old.paths;
    copy->setWorkPath(old.workPath());
    // Shown only after the paths are in place, since activePath is an index; a negative one means
    // that none is shown.
    if (old.activePath >= 0) copy->showPath(old.activePath);
    copy->selection = old.selection;
    for (const auto& channel : old.channels)
        if (channel)
            copy->channels.push_back(std::make_shared<AlphaChannel>(channel->name, channel->pixels->snapshot()));
    if (old.animation) copy->animation = old.animation->clone();
    copy->meta = old.meta;
    copy->keptJSON = old.keptJSON;
    copy->keptEntries = old.keptEntries;
    // Only what the file's metadata needs; the copy lost nothing on opening.
    if (old.source && old.source->metadata) {
        auto source = std::make_shared<PictureSource>();
        source->kind = old.source->kind;
        source->metadata = old.source->metadata;
        source->hadProfile = old.source->hadProfile;
        copy->source = source;
    }
    // The old pointer belongs to the old document, so the active layer is looked up by its id
    // among the clones. If that finds none, the last layer becomes active.
    if (old.active) copy->active = copy->find(old.active->id);
    if (!copy->active && !copy->layers.empty()) copy->active = copy->layers.back();
    // Straight past the largest id, groups' children included: drawing ids one
    // by one could take forever after a very large one.
    int64_t largest = 0;
    for (const auto& entry : copy->walk(true)) largest = std::max(largest, entry.layer->id);
    // With 41 as the largest id the next one is 42. At INT64_MAX adding one would overflow, so the
    // value stays there.
    if (largest >= copy->nextId) copy->nextId = largest < INT64_MAX ? largest + 1 : largest;
    // The copy starts a history of its own and has no saved state; together with the raised change
    // count below this makes it an unsaved document.
    copy->history().reset("Duplicate");
    copy->history().saved = nullptr;

    PictureDocument* opened = PictureDocumentController::shared().showNew(copy);
    opened->updateChangeCount(true);
    return opened;
}

namespace {

// An Image Size step: the new size in pixels, how it resamples, the resolution.
namespace ImageSizeStep {
// The keys that recordImageSize writes and play reads. With a changed key, steps recorded earlier
// would lose that value.
constexpr std::string_view width = "w";
constexpr std::string_view height = "h";
constexpr std::string_view resampling = "q";
constexpr std::string_view dpi = "dpi";
constexpr std::string_view keep = "keep";

// The recorded size (the height kept in proportion when recorded so) through
// Image Size's own operation.
void play(const ActionStep& step, PictureWindowModel& window) {
    PictureWindowController& w = Commands::controller(window);
    Document& d = w.doc();
    const int64_t newWidth = ActionSteps::whole(step, width);
    int64_t newHeight = ActionSteps::whole(step, height);
    // The proportion is that of the picture being played on: at 4000 by 3000, a recorded width of
    // 1000 gives 750, whatever height was recorded. A very flat picture still gets one pixel of
    // height.
    if (JRead::boolean(ActionSteps::param(step, keep)).value_or(false) && newWidth > 0)
        newHeight = std::max<int64_t>(1, toInt(std::round(double(d.height()) * double(newWidth) / double(d.width()))));
    // Within what the dialog takes, and never more pixels than a picture may have.
    if (SizeDialogs::refusal(newWidth, newHeight, false)) throw ActionError(ActionSteps::badSizeStop);
    const std::optional<double> given = ActionSteps::finite(step, dpi);
    // A missing, zero or negative resolution leaves the picture's own.
    const double resolution = given && *given > 0 ? *given : d.dpi;
    w.finishTool();
    // resizeImage returns early on an unchanged size, so a new resolution alone is committed here.
    // When that is unchanged too, no step is made.
    if (newWidth == d.width() && newHeight == d.height()) {
        if (resolution == d.dpi) return;
        d.dpi = resolution;
        ImageMenu::canvasChanged(w, "Image Size");
        return;
    }
    // Set before the resize, which commits the step and records the resolution it finds in the
    // document.
    d.dpi = resolution;
    ImageMenu::resizeImage(w, newWidth, newHeight, ActionSteps::resamplingNamed(ActionSteps::text(step, resampling)));
}

const std::shared_ptr<const StepOperation>& operation() {
    const double most = double(SizeDialogs::largestSide);
    // Built on the first call and shared from then on by the command registration and the
    // recording.
    static const auto described = std::make_shared<const StepOperation>(StepOperation{
        .kind = "imagesize",
        .title = "Image Size",
        .menu = "Image/Image Size",
        .params = {ActionSteps::setting(width, "The new width in pixels.", 1, most, 1),
                   ActionSteps::setting(height, "The new height in pixels.", 1, most, 1),
                   ActionSteps::setting(resampling, "How the pixels are resampled.", 0, 3, 2,
                                        ActionSteps::resamplingChoices()),
                   ActionSteps::setting(dpi, "The resolution in pixels an inch; the picture's own when none.", 0,
                                        std::numeric_limits<double>::max(), 0),
                   ActionSteps::setting(keep, "The height follows the width in the picture's proportion when played.",
                                        0, 1, 0)},
        .apply = play,
        .ask = [](const ActionStep&, PictureWindowModel& window) { ImageMenu::imageSize(Commands::controller(window)); },
        .detail = ActionSteps::sizeDetail(width, height)});
    return described;
}
} // namespace ImageSizeStep

// A Canvas Size step: the new canvas, placed by its anchor or its offset.
namespace CanvasSizeStep {
// The keys shared by recordCanvasSize and play, so both sides must change together.
constexpr std::string_view x = "x";
constexpr std::string_view y = "y";
constexpr std::string_view width = "w";
constexpr std::string_view height = "h";
constexpr std::string_view anchorX = "ax";
constexpr std::string_view anchorY = "ay";

const char* const emptyStop = "The recorded canvas size is empty.";

// The recorded canvas, placed by its anchor when it has one, through Canvas
// Size's own operation.
void play(const ActionStep& step, PictureWindowModel& window) {
    PictureWindowController& w = Commands::controller(window);
    const Document& d = w.doc();
    int64_t left = ActionSteps::whole(step, x), top = ActionSteps::whole(step, y);
    const int64_t newWidth = ActionSteps::whole(step, width), newHeight = ActionSteps::whole(step, height);
    if (newWidth <= 0 || newHeight <= 0) throw ActionError(emptyStop);
    if (SizeDialogs::refusal(newWidth, newHeight, true)) throw ActionError(ActionSteps::badSizeStop);
    // A recorded anchor wins over x and y and adapts to the picture being played on. With 0.5 and
    // a new width of 300, a 200 pixel picture gets left = -50, room added on both sides, and a 400
    // pixel one gets 50, cut on both sides. Without ay the picture is centred down the height.
    if (const std::optional<double> ax = ActionSteps::finite(step, anchorX)) {
        const double ay = ActionSteps::finite(step, anchorY).value_or(0.5);
        left = -toInt(std::round(double(newWidth - d.width()) * *ax));
        top = -toInt(std::round(double(newHeight - d.height()) * ay));
    }
    // Farther off than any side a picture may have is no canvas the dialog makes.
    if (std::max(std::abs(left), std::abs(top)) > SizeDialogs::largestSide)
        throw ActionError(ActionSteps::badSizeStop);
    // Reached only when the checks have passed, so a step that throws leaves the tool and the
    // picture untouched.
    w.finishTool();
    ImageMenu::setCanvasSize(w, RectI(left, top, newWidth, newHeight));
}

const std::shared_ptr<const StepOperation>& operation() {
    const double most = double(SizeDialogs::largestSide);
    static const auto described = std::make_shared<const StepOperation>(StepOperation{
        .kind = "canvassize",
        .title = "Canvas Size",
        .menu = "Image/Canvas Size",
        .params = {ActionSteps::setting(x, "The old picture's left edge on the new canvas, negated.", -most, most, 0),
                   ActionSteps::setting(y, "The old picture's top edge on the new canvas, negated.", -most, most, 0),
                   ActionSteps::setting(width, "The canvas width in pixels.", 1, most, 1),
                   ActionSteps::setting(height, "The canvas height in pixels.", 1, most, 1),
                   ActionSteps::setting(anchorX,
                                        "Where the picture stays across the added width, 0 left to 1 right; when "
                                        "present it places the canvas instead of x and y.",
                                        0, 1, 0.5),
                   ActionSteps::setting(anchorY, "The same down the added height, 0 top to 1 bottom.", 0, 1, 0.5)},
        .apply = play,
        .ask = [](const ActionStep&, PictureWindowModel& window) { ImageMenu::canvasSize(Commands::controller(window)); },
        .detail = ActionSteps::sizeDetail(width, height)});
    return described;
}
} // namespace CanvasSizeStep

} // namespace

// The resampling is stored by name, which play turns back into the value with resamplingNamed.
void ImageMenu::recordImageSize(int64_t width, int64_t height, Resampling quality, double dpi, bool keep) {
    ImageSizeStep::operation()->record(
        "Image Size", {{std::string(ImageSizeStep::width), JSON::integer(width)},
                       {std::string(ImageSizeStep::height), JSON::integer(height)},
                       {std::string(ImageSizeStep::resampling),
                        JSON::string(std::string(ActionSteps::resamplingName(quality)))},
                       {std::string(ImageSizeStep::dpi), JSON::real(dpi)},
                       {std::string(ImageSizeStep::keep), JSON::boolean(keep)}});
}

// Writes the anchor as well as the offset, so when the step is played its anchor places the
// canvas.
void ImageMenu::recordCanvasSize(const RectI& rect, double anchorX, double anchorY) {
    CanvasSizeStep::operation()->record("Canvas Size", {{std::string(CanvasSizeStep::x), JSON::integer(rect.x)},
                                                        {std::string(CanvasSizeStep::y), JSON::integer(rect.y)},
                                                        {std::string(CanvasSizeStep::width), JSON::integer(rect.w)},
                                                        {std::string(CanvasSizeStep::height), JSON::integer(rect.h)},
                                                        {std::string(CanvasSizeStep::anchorX), JSON::real(anchorX)},
                                                        {std::string(CanvasSizeStep::anchorY), JSON::real(anchorY)}});
}

void addImageCommands(CommandRegistry& r) {
    using namespace ImageMenu;
    // Wraps a plain function of the window as a command. Image Size and Canvas Size are added by
    // hand below because they also carry the step that replays them.
    auto add = [&r](CommandId id, void (*body)(PictureWindowController&)) {
        r.add({.id = id, .run = [body](const CommandCall& c) { body(Commands::controller(c)); }});
    };
    add(Cmd::rotate90CW, rotate90CW);
    add(Cmd::rotate90CCW, rotate90CCW);
    add(Cmd::rotate180, rotate180);
    add(Cmd::rotateArbitrary, rotateArbitrary);
    add(Cmd::flipCanvasH, flipCanvasH);
    add(Cmd::flipCanvasV, flipCanvasV);
    add(Cmd::cropToSelection, cropToSelection);
    add(Cmd::trim, trim);
    r.add({.id = Cmd::imageSize,
           .run = [](const CommandCall& c) { imageSize(Commands::controller(c)); },
           .step = ImageSizeStep::operation()});
    r.add({.id = Cmd::canvasSize,
           .run = [](const CommandCall& c) { canvasSize(Commands::controller(c)); },
           .step = CanvasSizeStep::operation()});
    add(Cmd::toGrayscale, toGrayscale);
    // Returns the new document, so it does not fit the helper's signature; the menu has no use for
    // the result.
    r.add({.id = Cmd::duplicateImage, .run = [](const CommandCall& c) { ImageMenu::duplicate(Commands::controller(c)); }});
}

} // namespace vintor
