#pragma once

// File > Automate > Photomerge: the chain of busy sheets, what each step says,
// and the panorama's window. The windows' Auto-Align and Auto-Blend Layers are
// Window/AutoAlignCommands'. The steps themselves are Shared/Photomerge's.

#include "VintorEngine/Align/Align.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeRun.hpp"

#include <QPointer>
#include <functional>
#include <vector>

namespace vintor {

class PictureDocument;
class PictureWindowController;

namespace PhotomergeKit {

// The last panorama opened; cleared when a run starts lining up.
extern QPointer<PictureDocument> lastPanorama;

} // namespace PhotomergeKit

namespace Photomerge {

// Gets the panorama's document when one opened, else null; called once.
using Done = std::function<void(PictureDocument*)>;

// The menu item: the Photomerge dialog with the kept choices, then merge on OK.
void dialog();

// Keeps the choice, opens the files under a busy sheet and goes on as run,
// with the front picture window as host.
void merge(const PhotomergeChoice& choice, Done done = {});

// From lining the pictures up to opening the panorama. The pictures are taken
// over by the run. The host's window carries the sheets; with none they stand
// on their own.
void run(std::vector<Picture> pictures, Align::Projection projection, bool blend, bool fillTransparent, double dpi,
         PictureWindowController* on, Done done = {});

// The see-through parts the layers leave, filled under a busy sheet and added
// as "Merged (filled)" above the last of them; then runs once, whatever
// happened. With a window its sheet stands on it when the document is the
// window's and the window is busy meanwhile; with none the sheet stands alone.
void fillSeeThrough(PictureWindowController* window, std::shared_ptr<Document> doc,
                    std::vector<std::shared_ptr<RasterLayer>> layers, std::function<void()> then);

} // namespace Photomerge

} // namespace vintor
