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

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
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

// Whether the part of the pixmap (in its own pixels) shows the canvas's
// checkerboard: every pixel opaque white or the squares' grey, a fair share of each.
inline ::testing::AssertionResult showsCheckerboard(const QPixmap& pixmap, const QRect& part) {
    const QImage image = pixmap.toImage().copy(part).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull() || image.width() < 8 || image.height() < 8)
        return ::testing::AssertionFailure() << "no part of at least 8 x 8 pixels";
    int64_t white = 0, grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            const auto near = [&c](int r, int g, int b) {
                return std::abs(c.red() - r) <= 2 && std::abs(c.green() - g) <= 2 && std::abs(c.blue() - b) <= 2;
            };
            if (c.alpha() != 255)
                return ::testing::AssertionFailure() << "see-through at " << x << "," << y << ": " << c.alpha();
            if (near(255, 255, 255)) ++white;
            else if (near(207, 210, 216)) ++grey;
            else return ::testing::AssertionFailure() << "not the checkerboard at " << x << "," << y << ": "
                                                       << c.name().toStdString();
        }
    const int64_t all = int64_t(image.width()) * image.height();
    if (white * 5 < all || grey * 5 < all)
        return ::testing::AssertionFailure() << white << " white and " << grey << " grey of " << all;
    return ::testing::AssertionSuccess();
}

} // namespace vintor::AppTests
