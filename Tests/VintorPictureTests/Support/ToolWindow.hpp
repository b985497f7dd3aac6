#pragma once

// What the tool tests through a real window share: a picture of the given
// layers in a window of its own, with the step count, the status message and
// the active layer's pixels at hand.

#include "AppTestSupport.hpp"
#include "ToolIdPrint.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor::AppTests {

// A raster layer of w x h pixels whose pixel at (x, y) is colour(x, y).
inline std::shared_ptr<RasterLayer> paintedLayer(int64_t w, int64_t h,
                                                 const std::function<uint32_t(int64_t, int64_t)>& colour) {
    auto layer = std::make_shared<RasterLayer>();
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) b(x, y) = colour(x, y);
    layer->pixels->writeRect(0, 0, b);
    return layer;
}

// A smart-object decoder of a w x h picture, black on its left half and white
// on its right, so that a blur shows.
inline SmartSource::Decoder halvesDecoder(int64_t w, int64_t h) {
    return [w, h](const SmartSource&) {
        auto b = std::make_shared<Bitmap32>(w, h);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) (*b)(x, y) = x < w / 2 ? 0xFF000000 : 0xFFFFFFFF;
        return b;
    };
}

class ToolWindowTest : public ::testing::Test {
protected:
    void TearDown() override { closeAllPictures(); }

    // The layers (one empty raster layer when none) with fresh ids, the top one
    // active, the history begun; the colours (kept between windows) black on white.
    void openLayers(std::vector<LayerPtr> layers, int64_t w, int64_t h) {
        auto doc = std::make_shared<Document>(w, h);
        if (layers.empty()) layers.push_back(std::make_shared<RasterLayer>());
        doc->layers = std::move(layers);
        for (const auto& e : doc->walk(true)) e.layer->id = doc->newId();
        doc->active = doc->layers.back();
        doc->history().reset("New");
        held = doc;
        c = openInWindow(std::make_unique<PictureDocument>(doc))->pictureController();
        c->setForeColour(0xFF000000);
        c->setBackColour(0xFFFFFFFF);
    }

    // A 200 x 150 picture of one empty layer shown at 1:1, with the tool of the
    // field in use; null when the table has no such tool.
    ToolPtr openAtOneToOne(ToolId tool) {
        openLayers({}, 200, 150);
        settle();
        c->canvas->setZoom(1);
        ToolPtr chosen = c->toolByField(tool);
        if (chosen) c->selectTool(chosen.get());
        return chosen;
    }

    // A 200 x 150 picture: an empty layer under a text layer named so, drawn
    // from spec and active, with the Type tool in use; gives the text layer.
    std::shared_ptr<TextLayer> openText(const TextSpec& spec, const std::string& name) {
        auto layer = std::make_shared<TextLayer>();
        *layer->text = spec;
        layer->name = name;
        Vector::render(*layer);
        openLayers({std::make_shared<RasterLayer>(), layer}, 200, 150);
        if (ToolPtr type = c->toolByField(Tools::type)) c->selectTool(type.get());
        settle();
        return layer;
    }

    // A mouse event at a document point sent to the canvas, the left button
    // pressed from the press to the release, with the keys held.
    void mouse(QEvent::Type type, QPointF docPoint, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        CanvasView& canvas = *c->canvas;
        const QPointF local = canvas.toDisplay(canvas.toView(docPoint));
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, canvas.mapToGlobal(local), button, held, keys);
        QCoreApplication::sendEvent(&canvas, &event);
    }

    template <class T>
    std::shared_ptr<T> toolOf(ToolId tool) const {
        return std::dynamic_pointer_cast<T>(c->toolByField(tool));
    }

    Tiles& activePixels() { return *std::static_pointer_cast<RasterLayer>(held->active)->pixels; }
    int64_t steps() const { return held->history().position(); }
    std::string message() const { return c->statusBar->message().toStdString(); }

    std::shared_ptr<Document> held;
    PictureWindowController* c = nullptr;
};

} // namespace vintor::AppTests
