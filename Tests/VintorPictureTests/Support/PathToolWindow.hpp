#pragma once

// What the path tool tests share: a 200 x 150 picture shown at 1:1 with a
// path tool in use, pointer events through the real canvas at document or
// view points, and the work path read back as nodes.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace vintor::AppTests {

class PathToolWindow : public ToolWindowTest {
protected:
    // Points are kept clear of the picture's edges and centre, which snap.
    void open(ToolId field) {
        tool = openAtOneToOne(field);
        ASSERT_TRUE(tool);
    }

    // A left-button event at a view point, through the canvas. Presses are a
    // second apart unless soon, so they never make a double click by chance.
    void mouseView(QEvent::Type type, ToolPoint view, Qt::KeyboardModifiers keys = Qt::NoModifier, bool soon = false) {
        const QPointF local(view.x, view.y);
        const Qt::MouseButtons heldButtons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, c->canvas->mapToGlobal(local), button, heldButtons, keys);
        clock += soon ? 50 : 1000;
        event.setTimestamp(clock);
        QCoreApplication::sendEvent(c->canvas, &event);
    }
    ToolPoint view(ToolPoint doc) const { return c->toView(doc); }
    ToolPoint offset(ToolPoint doc, double dx, double dy) const {
        const ToolPoint v = view(doc);
        return {v.x + dx, v.y + dy};
    }
    void press(ToolPoint doc, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        mouseView(QEvent::MouseButtonPress, view(doc), keys);
    }
    void dragTo(ToolPoint doc, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        mouseView(QEvent::MouseMove, view(doc), keys);
    }
    void release(ToolPoint doc, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        mouseView(QEvent::MouseButtonRelease, view(doc), keys);
    }
    void click(ToolPoint doc, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        press(doc, keys);
        release(doc, keys);
    }
    void clickView(ToolPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        mouseView(QEvent::MouseButtonPress, at, keys);
        mouseView(QEvent::MouseButtonRelease, at, keys);
    }
    void dragOut(ToolPoint from, ToolPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        press(from, keys);
        dragTo({(from.x + to.x) / 2, (from.y + to.y) / 2}, keys);
        dragTo(to, keys);
        release(to, keys);
    }
    void key(Qt::Key k) { QTest::keyClick(c->canvas, k); }

    // The work path as the tools read it; empty without one.
    VectorPath work() const { return held->workPath() ? *VectorPath::load(*held->workPath()) : VectorPath(); }
    // The work path set as one committed step.
    void setWork(const VectorPath& path) {
        held->setWorkPath(path.save());
        held->history().commit("Path");
    }
    std::string undoTitle() const { return held->history().undoTitle(); }

    ToolPtr tool;
    unsigned long clock = 100000;
};

// A figure of nodes given as anchors with both handles retracted.
inline PathFigurePtr cornerFigure(std::initializer_list<PathPoint> anchors, bool closed) {
    auto figure = std::make_shared<PathFigure>();
    for (PathPoint p : anchors) figure->nodes.push_back(std::make_shared<PathNode>(p));
    figure->closed = closed;
    return figure;
}

// A key as the canvas hands it to a tool.
inline ToolKey toolKey(ToolKey::Code code) {
    ToolKey k;
    k.code = code;
    return k;
}

inline void expectNear(PathPoint got, PathPoint want, const char* what, double tolerance = 1e-6) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

} // namespace vintor::AppTests
