/*
 * Decides what keys, scrolls, presses and pen events mean and returns the answer for the caller to
 * carry out. decide and wheel keep nothing between calls, while ClickCounter and EraserTracker
 * compare each event with the one before and so need them in order. decide is a chain in which the
 * first match wins, so moving a test changes which keys reach the later ones.
 */
#include "VintorPicture/Shared/View/CanvasKeys.hpp"

#include <QString>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace vintor::CanvasKeys {

std::string keyText(const std::string& typed) {
    const QString text = QString::fromUtf8(typed.data(), qsizetype(typed.size()));
    // One control character anywhere empties the whole text.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return {};
    return text.toLower().toStdString();
}

namespace {

// The single characters that change the brush or the colours, whatever the tool.
const std::map<std::string, KeyAction>& characterKeys() {
    static const std::map<std::string, KeyAction> keys = {
        {"[", KeyAction::brushSmaller}, {"]", KeyAction::brushLarger},   {"{", KeyAction::brushSofter},
        {"}", KeyAction::brushHarder},  {"x", KeyAction::swapColours},   {"q", KeyAction::quickMask},
        {"d", KeyAction::defaultColours}};
    return keys;
}

KeyDecision act(KeyAction action) {
    KeyDecision decision;
    decision.action = action;
    return decision;
}

} // namespace

KeyDecision decide(const KeyPress& key, const KeyContext& context) {
    using Code = KeyPress::Code;
    // Delete, Escape and Space have codes of their own, so they go on even with empty text.
    if (key.code == Code::other && key.text.empty()) return act(KeyAction::passOn);
    // Ctrl and Meta keys belong to the menus.
    if (key.command || key.control) return act(KeyAction::passOn);
    if (key.code == Code::deleteKey || key.code == Code::forwardDelete)
        return act(context.pathTool ? KeyAction::swallow : KeyAction::clear);
    if (key.code == Code::escape) {
        // Escape during a busy tool ends the tool's work and keeps the selection; pressed again
        // with the tool idle, it deselects.
        if (context.hasSelection && !context.toolBusy) return act(KeyAction::deselect);
        return act(KeyAction::finishTool);
    }
    if (key.text.size() == 1 && key.text[0] >= '0' && key.text[0] <= '9' && !key.shift && context.paintTool) {
        const int digit = key.text[0] - '0';
        KeyDecision decision = act(KeyAction::brushOpacity);
        decision.opacity = digit == 0 ? 1.0 : digit / 10.0;
        return decision;
    }
    if (key.code == Code::space) return act(context.spaceHeld ? KeyAction::swallow : KeyAction::spaceDown);
    // Looked up before the tools' keys, so a tool given one of these characters could not be
    // chosen by it.
    auto character = characterKeys().find(key.text);
    if (character != characterKeys().end()) return act(character->second);
    // Calling an empty std::function throws, hence the test before the call.
    if (!key.text.empty() && context.isToolKey && context.isToolKey(key.text))
        return {.action = KeyAction::selectTool, .toolKey = key.text, .next = key.shift};
    return act(KeyAction::passOn);
}

WheelResult wheel(const WheelInput& input, double angle) {
    WheelResult result;
    if (input.zoom) {
        const double rate = input.precise ? preciseZoomRate : lineZoomRate;
        // The exponential makes equal turns cancel out: one line up gives about 1.197, one line
        // down about 0.835, and their product is 1.
        result.zoomFactor = std::exp(input.dy * rate);
        return result;
    }
    const double m = input.precise ? 1 : lineStep;
    double dx = input.dx * m, dy = input.dy * m;
    // Shift turns a wheel's vertical turn into a sideways pan; a trackpad scrolls both ways itself.
    if (!input.precise && input.shift && dx == 0) {
        dx = dy;
        dy = 0;
    }
    if (angle != 0) {
        // Back through the view's turn, so the picture moves on screen as in an upright view.
        const double a = -angle * std::numbers::pi / 180;
        // At 90 degrees a is -90, so c is 0 and s is -1, and a scroll of (0, 16) becomes a pan of
        // (16, 0).
        const double c = std::cos(a), s = std::sin(a);
        const double x = dx * c - dy * s, y = dx * s + dy * c;
        dx = x;
        dy = y;
    }
    result.panBy = {dx, dy};
    return result;
}

int64_t ClickCounter::press(int64_t timeMs, ViewPoint at) {
    int64_t count = 1;
    // Time and distance are measured from the previous press, not the first of the series, and a
    // time that runs backwards starts again at 1. Reach applies to x and y separately, so the area
    // is a square.
    if (last && timeMs >= last->time && timeMs - last->time <= interval && std::abs(at.x - last->at.x) <= reach &&
        std::abs(at.y - last->at.y) <= reach)
        count = last->count + 1;
    last = Last{timeMs, at, count};
    return count;
}

bool EraserTracker::proximity(bool entering, bool eraser) {
    const bool before = tip;
    // Leaving clears the tip even when the event names the eraser.
    tip = entering && eraser;
    return tip != before;
}

bool EraserTracker::penEvent(bool eraser) {
    const bool before = tip;
    tip = eraser;
    return tip != before;
}

} // namespace vintor::CanvasKeys
