#pragma once

// The editing view of one adjustment: Levels, Curves, Selective Color and
// Color Lookup have editors of their own, every other kind a column of its
// parameter rows. The editor changes the adjustment in place; the owner
// decides what a change means (a preview, a repaint, an undo step).

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

class Adjustment;

namespace AdjustmentEditor {

// 256 counts of a channel (0 composite, 1 red, 2 green, 3 blue), or none.
using HistogramSource = std::function<std::optional<std::vector<int64_t>>(int64_t channel)>;

// The root view, a vertical column to be placed by the caller. changed runs
// after every edit (the adjustment is already marked changed); committed,
// when given, once per finished gesture. Building fills a value list (or a
// list of curves) shorter than the kind needs with the defaults the engine
// uses for the missing values, so the picture does not change by it.
QWidget* build(const std::shared_ptr<Adjustment>& adjustment, HistogramSource histogram,
               std::function<void()> changed, std::function<void()> committed, double width);

} // namespace AdjustmentEditor

} // namespace vintor
