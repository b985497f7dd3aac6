#pragma once

// What the application's tests share: waiting on the event loop, reading a
// written file, opening and closing pictures in windows, and answering number
// prompts.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include <QCoreApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor::AppTests {

// Serves events until done holds; false when ms ran out first.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets queued calls and deferred deletes run.
inline void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

inline std::vector<uint8_t> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The document shown in a window of its own, as an open picture.
inline PictureDocument* openInWindow(std::unique_ptr<PictureDocument> document) {
    PictureDocument* d = document.get();
    PictureDocumentController::shared().addDocument(std::move(document));
    d->makeWindowControllers();
    d->showWindows();
    return d;
}

// Closes every open picture without its question.
inline void closeAllPictures() {
    for (auto* d : std::vector<PictureDocument*>(PictureDocumentController::shared().documents())) {
        d->updateChangeCount(false);
        d->close();
    }
    settle();
    // Without a running event loop the closed windows, and any sheet still open
    // on them, would stay alive and modal into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Types the next of typed into a number prompt and presses OK; with none left it cancels.
inline void answerNext(NumberDialog::Form& form, std::vector<std::string>& typed) {
    if (typed.empty()) return form.cancel();
    form.field->setText(QString::fromStdString(typed.front()));
    typed.erase(typed.begin());
    form.ok();
}

// A w x h picture of one white "Background" layer, active, its history one step "Open".
inline std::shared_ptr<Document> whitePicture(int64_t w, int64_t h) {
    auto picture = std::make_shared<Document>(w, h);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = picture->newId();
    layer->name = "Background";
    layer->pixels->fill(RectI(0, 0, w, h), 0xFFFFFFFFu);
    picture->layers = {layer};
    picture->active = layer;
    picture->history().reset("Open");
    return picture;
}

// Whether a text or shape layer's pixels are exactly a fresh drawing of its
// settings (and not empty), as after a redraw rather than a resample.
inline ::testing::AssertionResult drawnFromSettings(const Layer& layer) {
    const LayerPtr fresh = layer.clone();
    Vector::render(*fresh);
    const auto* now = layer.as<RasterLayer>();
    const auto* drawn = fresh->as<RasterLayer>();
    if (!now || !drawn) return ::testing::AssertionFailure() << "not a text or shape layer";
    const RectI b = drawn->pixels->bounds();
    if (b.isEmpty()) return ::testing::AssertionFailure() << "its settings draw nothing";
    if (now->pixels->bounds() != b) return ::testing::AssertionFailure() << "its pixels reach elsewhere";
    if (now->pixels->readRect(b)->pixels() != drawn->pixels->readRect(b)->pixels())
        return ::testing::AssertionFailure() << "its pixels differ from its drawing";
    return ::testing::AssertionSuccess();
}

} // namespace vintor::AppTests
