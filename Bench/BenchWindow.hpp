#pragma once

// A picture window for the window benchmarks: the picture shown in a window of
// its own, with the settings the window reads and writes kept away from the
// user's.

#include "BenchApp.hpp"
#include "BenchPatterns.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QTemporaryDir>

#include <memory>

namespace vintor::bench {

inline PictureWindowController& window(std::shared_ptr<Document> picture) {
    application();
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    auto owned = std::make_unique<PictureDocument>(std::move(picture));
    PictureDocument* document = owned.get();
    PictureDocumentController::shared().addDocument(std::move(owned));
    document->makeWindowControllers();
    document->showWindows();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return *document->pictureController();
}

// Closes the window, keeping no changes, and deletes it with its panels now: the event loop
// that would serve the deferred deletion never runs here, and a window left behind keeps its
// background work (layer thumbnails) going into the next run, or into the program's exit.
inline void closeWindow(PictureWindowController& c) {
    c.pictureDocument->updateChangeCount(false);
    c.pictureDocument->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs an edit and undoes it, untimed, that many times before the timed runs. The first
// edits of a big picture take their memory fresh from the system, and its page faults cost
// more than the work (most of all under a hypervisor); the peers' medians of repeated runs
// are warm too, so both sides are timed warm.
template <class Edit>
void warmUp(PictureWindowController& c, int times, Edit&& edit) {
    for (int i = 0; i < times; ++i) {
        edit();
        c.undoStep();
        QApplication::processEvents();
    }
}

// A w x h picture of one opaque photo-like layer.
inline std::shared_ptr<Document> photoDocument(int64_t w, int64_t h) {
    auto doc = std::make_shared<Document>(w, h);
    auto layer = doc->add(std::make_shared<RasterLayer>());
    layer->pixels->writeRect(0, 0, Bitmap32(w, h, photoPicture(w, h, 1)));
    return doc;
}

} // namespace vintor::bench
