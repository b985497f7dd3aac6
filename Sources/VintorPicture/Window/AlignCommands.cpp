#include "VintorPicture/Window/AlignCommands.hpp"

#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

namespace PhotomergeKit {
QPointer<PictureDocument> lastPanorama;
} // namespace PhotomergeKit

namespace Photomerge {

void dialog() {}
void merge(const PhotomergeChoice&, Done done) {
    if (done) done(nullptr);
}
void run(std::vector<Picture>, Align::Projection, bool, bool, double, PictureWindowController*, Done done) {
    if (done) done(nullptr);
}
void fillSeeThrough(PictureWindowController*, std::shared_ptr<Document>, std::vector<std::shared_ptr<RasterLayer>>,
                    std::function<void()> then) {
    if (then) then();
}

} // namespace Photomerge

void PictureWindowController::autoAlignDialog() { toast("Being built.", false); }
void PictureWindowController::autoBlendDialog() { toast("Being built.", false); }
void PictureWindowController::autoAlignLayers(Align::Projection) { toast("Being built.", false); }
void PictureWindowController::autoBlendLayers(bool, bool, bool) { toast("Being built.", false); }
void PictureWindowController::fillSeeThrough(std::shared_ptr<Document> doc,
                                             std::vector<std::shared_ptr<RasterLayer>> layers,
                                             std::function<void()> then) {
    Photomerge::fillSeeThrough(this, std::move(doc), std::move(layers), std::move(then));
}
void PictureWindowController::failed(const std::string&, std::exception_ptr) {}

} // namespace vintor
