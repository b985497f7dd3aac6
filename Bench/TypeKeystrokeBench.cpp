// Typing into a text on the canvas: a picture window with a 2,000-character
// letter-by-letter text (tracking 50) being typed into, each keystroke timed
// from the key reaching the typing view to the repainted canvas. Reports the
// 95th percentile of 200 keystrokes as its time and as p95_ms; then moves the
// caret 20 times and counts the letter layouts made meanwhile (caret_layouts:
// a caret move must lay out no letter again). No other program types into a
// canvas, so there is no peer: the target is absolute.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Letters.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"

#include "BenchWindow.hpp"
#include "PenStroke.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

using namespace vintor;
using namespace vintor::bench;

// About 2,000 characters of words, as a paragraph of prose.
std::string proseOf(size_t length) {
    static const char* const words[] = {"picture", "layer",  "canvas", "brush", "colour", "the",
                                        "of",      "letter", "type",   "and",   "window", "line"};
    std::string text;
    for (size_t i = 0; text.size() < length; ++i) {
        if (!text.empty()) text += ' ';
        text += words[(i * 7 + i / 3) % std::size(words)];
    }
    text.resize(length);
    return text;
}

void sendKey(QWidget* view, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(view, &release);
}

void typeKeystroke(benchmark::State& state) {
    auto doc = std::make_shared<Document>(1600, 1000);
    auto paper = std::make_shared<RasterLayer>();
    paper->pixels->fill(RectI(0, 0, 1600, 1000), 0xFFFFFFFFu);
    doc->add(std::static_pointer_cast<Layer>(paper));
    auto layer = std::make_shared<TextLayer>();
    TextSpec& spec = *layer->text;
    spec.text = proseOf(2000);
    spec.font = "DejaVu Sans";
    spec.size = 20;
    spec.tracking = 50;
    spec.boxWidth = 1500;
    spec.x = 50;
    spec.y = 60;
    Vector::render(*layer);
    doc->add(std::static_pointer_cast<Layer>(layer));
    doc->active = layer;
    doc->history().reset("New");

    PictureWindowController& c = window(doc);
    std::shared_ptr<TypeTool> tool = c.typeTool;
    c.selectTool(tool.get());
    tool->isNew = false;
    tool->begin(layer);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QWidget* view = tool->typingBox ? qobject_cast<QWidget*>(tool->typingBox->view()) : nullptr;
    if (!view) {
        state.SkipWithError("the type tool does not type into a view");
        return;
    }
    tool->typingBox->setSelection({1000, 0});
    c.canvas->repaint();

    std::vector<double> times;
    size_t caretLayouts = 0;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            const auto start = CanvasClock::now();
            sendKey(view, Qt::Key_A + i % 26, QString(QChar(u'a' + i % 26)));
            c.canvas->repaint();
            times.push_back(secondsBetween(start, CanvasClock::now()));
        }
        const size_t held = Vector::spacedCacheSize();
        for (int i = 0; i < 20; ++i) {
            sendKey(view, i % 2 ? Qt::Key_Down : Qt::Key_Left, {});
            c.canvas->repaint();
        }
        caretLayouts = Vector::spacedCacheSize() - held;
        const double p95 = percentile(times, 0.95);
        state.SetIterationTime(p95);
        state.counters["p95_ms"] = p95 * 1e3;
        state.counters["max_ms"] = percentile(times, 1.0) * 1e3;
    }
    state.counters["keystrokes"] = double(times.size());
    state.counters["caret_layouts"] = double(caretLayouts);
    if (tool->editing) tool->cancel();
    closeWindow(c);
}

BENCHMARK(typeKeystroke)->Name("type_keystroke")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
