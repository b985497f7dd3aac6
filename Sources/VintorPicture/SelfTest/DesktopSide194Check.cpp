// The develop window on this desktop over the shared develop logic: its side
// panel read back row for row against the shared panel table, its tips,
// choices and zoom steps, the window following its session, Cancel closing
// it, and the shared settings by name, render context and raw picture.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/DevelopViews.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide194Parts {

using Change194 = DevelopSession::Change;

// The widgets a layout arranges, in order (spacings and stretches left out).
std::vector<QWidget*> arranged194(const QLayout* layout) {
    // A null layout gives an empty list, so callers can pass a view's layout() without testing it
    // first.
    std::vector<QWidget*> out;
    if (!layout) return out;
    // An item's widget() is null for a spacer and for a nested layout, so a nested layout's own
    // widgets are not listed either.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget()) out.push_back(w);
    return out;
}

// Sections are told by pointer: v counts only if it is one of the heading buttons the window has
// registered, whatever its text or class.
bool isSection194(const DevelopWindow& window, const QWidget* v) {
    for (const auto& [name, button] : window.sections)
        if (button == v) return true;
    return false;
}

// The reverse of the window's map, from button back to name. Empty for a view that is no section
// heading.
std::string sectionName194(const DevelopWindow& window, const QWidget* v) {
    for (const auto& [name, button] : window.sections)
        if (button == v) return name;
    return {};
}

// A body is the view holding a folding section's rows. say194 goes into it instead of writing a
// line for it.
bool isBody194(const DevelopWindow& window, const QWidget* v) {
    for (const auto& [name, body] : window.bodies)
        if (body == v) return true;
    return false;
}

// Cuts at the last colon, so a class name such as "a::b::C" gives "C" and one without a namespace
// stays whole.
std::string unqualified194(const QObject* object) {
    const std::string name = object->metaObject()->className();
    const size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The separator goes before each part but the first: {"a", "b"} with " / " gives "a / b", one part
// stands alone and no parts give an empty string.
std::string joined194(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : "") + parts[i];
    return out;
}

// One view of the column (next: the view after it in the same list) as the
// outline's lines.
void say194(const DevelopWindow& window, QWidget* v, QWidget* next, std::vector<std::string>& out) {
    // The tests run from the particular to the general and the first match ends the call. A
    // section's body has to be caught before the test for a view with a layout, or its rows would
    // shrink to one heading line.
    if (v == window.histogram) {
        out.push_back("histogram");
        return;
    }
    // The range is written by the shared say() with the row's own number of decimals, so a row
    // with the right name but another range or precision still differs.
    if (const auto* row = qobject_cast<const ParamRow*>(v)) {
        const int d = int(row->spec.decimals);
        // Searches direct children only, so a bar lying deeper inside another child does not mark
        // this row.
        const bool bar = row->findChild<GradientBar*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
        out.push_back("slider " + row->spec.name + " " + DevelopPanels::say(row->spec.min, d) + "..." +
                      DevelopPanels::say(row->spec.max, d) + (bar ? " bar" : ""));
        return;
    }
    // Whether a filled view counts depends on its neighbour: before a section heading it is left
    // out, before anything else, or as the last of its list (next is null), it is a "line".
    if (qobject_cast<const FilledView*>(v)) {
        // The rule above a folding section's heading is no row of the table.
        if (!(next && isSection194(window, next))) out.push_back("line");
        return;
    }
    // The word "(folded)" marks a section that can fold, not its present state: developLines194
    // has opened them all by now and the word is still written.
    if (isSection194(window, v)) {
        out.push_back("heading " + sectionName194(window, v) + " (folded)");
        return;
    }
    // Recurses with the neighbours inside the body. The body's last row gets a null next, so a
    // rule there is written even when another section's heading follows in the column.
    if (isBody194(window, v)) {
        const std::vector<QWidget*> rows = arranged194(v->layout());
        for (size_t i = 0; i < rows.size(); ++i) say194(window, rows[i], i + 1 < rows.size() ? rows[i + 1] : nullptr, out);
        return;
    }
    // The graph is recognised by its parent: the column or body arranges the view around the
    // curve, not the curve itself.
    if (window.curve && window.curve->parentWidget() == v) {
        out.push_back("curve");
        return;
    }
    // A segment that cannot be had leaves an empty label in its place, so the labels after it keep
    // their positions and the gap shows in the joined line.
    if (const auto* choice = qobject_cast<const ChoiceControl*>(v)) {
        std::vector<std::string> labels;
        for (int i = 0; i < choice->count(); ++i)
            labels.push_back(choice->segment(i) ? choice->segment(i)->text().toStdString() : std::string());
        out.push_back("choice " + joined194(labels, " / "));
        return;
    }
    if (const auto* label = qobject_cast<const QLabel*>(v)) {
        out.push_back("note " + label->text().toStdString());
        return;
    }
    // What is left with a layout is either the white balance row or a heading, told apart by what
    // the layout holds.
    if (v->layout()) {
        // A row of controls: its first label names it.
        const std::vector<QWidget*> parts = arranged194(v->layout());
        // Stays empty if the row has no label; the line is still written and then differs from the
        // shared one by its missing name.
        std::string text;
        for (QWidget* part : parts)
            if (const auto* label = qobject_cast<const QLabel*>(part)) {
                text = label->text().toStdString();
                break;
            }
        // Holding the window's own popup is what makes this the white balance row. It is tested
        // before the buttons are gathered, since otherwise the row would be written as a heading
        // without its choices.
        if (window.wbPopup && std::find(parts.begin(), parts.end(), window.wbPopup) != parts.end()) {
            std::vector<std::string> items;
            for (int i = 0; i < window.wbPopup->count(); ++i) items.push_back(window.wbPopup->itemText(i).toStdString());
            out.push_back("white balance " + text + ": " + joined194(items, " / "));
            return;
        }
        // Push buttons beside the label become part of the heading: a label X with buttons A and B
        // gives "heading X: A, B", and without buttons just "heading X".
        std::vector<std::string> titles;
        for (QWidget* part : parts)
            if (const auto* button = qobject_cast<const QPushButton*>(part)) titles.push_back(button->text().toStdString());
        out.push_back("heading " + text + (titles.empty() ? std::string() : ": " + joined194(titles, ", ")));
        return;
    }
    // An unknown view still gets a line, with its class name, so that something new in the panel
    // shows up as a differing row instead of vanishing from the outline.
    out.push_back("? " + unqualified194(v));
}

} // namespace desktopSide194Parts

// The window's side panel as the shared outline writes the panel table, read
// from its widgets; every folded section is opened first.
std::vector<std::string> developLines194(DevelopWindow& window) {
    using namespace desktopSide194Parts;
    // A folded section's body is not in the stack, where indexOf gives -1. The test matters
    // because toggle on an open section would fold it. The sections stay open afterwards.
    for (const auto& [name, body] : window.bodies)
        if (window.panelStack->indexOf(body) < 0) window.toggle(name);
    std::vector<std::string> out;
    // The column is read only after the loop above, since opening a section adds its body to the
    // stack.
    const std::vector<QWidget*> column = arranged194(window.panelStack);
    for (size_t i = 0; i < column.size(); ++i)
        say194(window, column[i], i + 1 < column.size() ? column[i + 1] : nullptr, out);
    return out;
}

namespace desktopSide194Parts {

// Compares as far as the shorter list goes and counts rows from 1. If one list is just the
// beginning of the other the result is empty, and the two row counts in the caller's message tell
// the difference.
std::string firstDifference194(const std::vector<std::string>& mine, const std::vector<std::string>& shared) {
    for (size_t i = 0; i < mine.size() && i < shared.size(); ++i)
        if (mine[i] != shared[i]) return "; row " + std::to_string(i + 1) + ": " + mine[i] + " / " + shared[i];
    return {};
}

// Returns exactly n entries. A missing control, or a segment past its count, gives an empty
// string, so the comparison with the shared words fails instead of reading past the end.
std::vector<std::string> segmentLabels194(const ChoiceControl* control, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const QAbstractButton* b = control && i < control->count() ? control->segment(i) : nullptr;
        out.push_back(b ? b->text().toStdString() : std::string());
    }
    return out;
}

// Works as segmentLabels194 does, for tips: a null control gives n empty strings.
std::vector<std::string> segmentTips194(const ChoiceControl* control, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const QAbstractButton* b = control && i < control->count() ? control->segment(i) : nullptr;
        out.push_back(b ? b->toolTip().toStdString() : std::string());
    }
    return out;
}

// Turns the table's character pointers into strings, so that comparing the vectors compares the
// words and not the addresses. N is deduced from the array.
template <size_t N>
std::vector<std::string> strings194(const std::array<const char*, N>& words) {
    return std::vector<std::string>(words.begin(), words.end());
}

// Empty for an unknown name, a null row and a row without a bar alike, which is also how the
// caller's sharedBar answers for a name outside the shared table.
std::vector<uint32_t> barColours194(const DevelopWindow& window, const std::string& name) {
    const auto row = window.fields.find(name);
    if (row == window.fields.end() || !row->second) return {};
    const auto* bar = row->second->findChild<GradientBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar ? bar->colours : std::vector<uint32_t>();
}

// For the check's message: two names give ["a", "b"], and an empty list, the passing case, gives
// [].
std::string quotedList194(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", \"" : "\"") + names[i] + "\"";
    return out + "]";
}

// The values keep the order they were given in, so the position of a false in the message tells
// which fact failed.
std::string truthList194(const std::vector<bool>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) out += std::string(i ? ", " : "") + (values[i] ? "true" : "false");
    return out + "]";
}

// The session tells its window what changed, as it does after its own changes.
void announce194(const DevelopSession& session, Change194::Kind kind) {
    // With no listener set there is no one to tell and the call does nothing. The change carries
    // its kind and an otherwise empty second part.
    if (session.shows) session.shows(Change194{kind, {}});
}

// A row's value, or nan when the window has no such row (so no comparison holds).
double rowValue194(const DevelopWindow& window, const std::string& name) {
    const auto row = window.fields.find(name);
    return row == window.fields.end() || !row->second ? std::nan("") : row->second->value;
}

// Gives -1 for a missing popup as well as for one with nothing chosen, so comparisons with 0 or 2
// fail in both cases.
int popupIndex194(const DevelopWindow& window) { return window.wbPopup ? window.wbPopup->currentIndex() : -1; }

// The ramp with its warm block, the source of every part of the check.
Bitmap32 ramp194() {
    // Pixels lie row after row, 300 to a row, so the pixel at (x, y) is px[y * 300 + x].
    Bitmap32 b(300, 200);
    for (int64_t y = 0; y < 200; ++y)
        for (int64_t x = 0; x < 300; ++x) {
            // Opaque grey rising from left to right in whole steps: x = 0 gives 40, x = 150 gives
            // 120 and x = 299 gives 40 + 159 = 199.
            const uint32_t v = uint32_t(40 + (160 * x) / 300);
            b.px[y * 300 + x] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    // Both ends are included, so the block is 80 by 60 pixels of red 200, green 170, blue 130. The
    // pick at (240, 50) in part 3 must land inside it; move one and the other has to follow.
    for (int64_t y = 20; y <= 79; ++y)
        for (int64_t x = 200; x <= 279; ++x) b.px[y * 300 + x] = 0xFFC8AA82u;
    return b;
}

} // namespace desktopSide194Parts

// The parts run in this order for a reason: 1 opens the folded sections, 2 reads the window before
// 3 changes its settings, 4 closes it, after which w must not be used, and 5 needs only the
// bitmap.
void desktopSide194(CheckDriver&) {
    using namespace desktopSide194Parts;
    section("Camera Raw's window from the shared panels, following its session (1.94)");
    // Kept for the whole function: the window works on a clone, and part 5 makes its own source
    // and raw picture from these pixels.
    const Bitmap32 bitmap = ramp194();
    // Made, not opened: it is no one's current develop window.
    QPointer<DevelopWindow> window =
        new DevelopWindow(DevelopSource(std::shared_ptr<const Bitmap32>(bitmap.clone())), "Rows 94", nullptr,
                          [](std::shared_ptr<DevelopSettings>, DevelopContext) {});
    // Shares ownership of the session, so that isOpen can still be read in part 4 once the window
    // is gone.
    const std::shared_ptr<DevelopSession> session = window->session;
    DevelopWindow& w = *window;

    // 1. Row for row.
    {
        const std::vector<std::string> lines = developLines194(w);
        const std::vector<std::string> shared = DevelopPanels::lines();
        // The whole lists are compared, so a missing or extra row fails as much as a changed one.
        // The message adds both counts and the first differing row.
        check(lines == shared, "the develop window's panel is drawn from the shared panels, row for row (" +
                                   std::to_string(lines.size()) + " rows of " + std::to_string(shared.size()) +
                                   firstDifference194(lines, shared) + ")");
    }

    // 2. Words and settings.
    {
        // Collects the name of everything that does not match, so one run reports all the
        // differences and not just the first.
        std::vector<std::string> differ;
        for (const auto& [name, row] : w.fields) {
            const std::string tip = session->resetTip(name);
            // The tip has to be on the row and on its slider as well, because the slider is a
            // widget of its own with its own tip under the pointer.
            if (!row || row->toolTip().toStdString() != tip || !row->slider ||
                row->slider->toolTip().toStdString() != tip)
                differ.push_back(name);
        }
        for (const DevelopPanel& panel : DevelopPanels::panels()) {
            // A panel that does not fold has no entry to look for among the window's section
            // buttons.
            if (!panel.folds) continue;
            const auto button = w.sections.find(panel.name);
            if (button == w.sections.end() || !button->second || button->second->toolTip().isEmpty() ||
                button->second->toolTip().toStdString() != panel.tip)
                differ.push_back(panel.name);
        }
        {
            // The Basic heading is found by its label among the arranged views. Parameter rows and
            // choice controls are passed over, and the search stops at the first view that fits.
            std::vector<std::string> tips;
            for (QWidget* v : arranged194(w.panelStack)) {
                if (!v->layout() || qobject_cast<ParamRow*>(v) || qobject_cast<ChoiceControl*>(v)) continue;
                const std::vector<QWidget*> parts = arranged194(v->layout());
                const bool basic = std::any_of(parts.begin(), parts.end(), [](QWidget* part) {
                    const auto* label = qobject_cast<QLabel*>(part);
                    return label && label->text() == "Basic";
                });
                if (!basic) continue;
                for (QWidget* part : parts)
                    if (auto* button = qobject_cast<QPushButton*>(part)) tips.push_back(button->toolTip().toStdString());
                break;
            }
            // The first shared panel supplies the expected tips, in button order. The test for an
            // empty table guards front().
            std::vector<std::string> shared;
            if (!DevelopPanels::panels().empty())
                for (const DevelopButton& b : DevelopPanels::panels().front().buttons) shared.push_back(b.tip);
            if (tips != shared) differ.push_back("Basic's buttons");
        }
        if (!w.dropper ||
            w.dropper->toolTip() != "White Balance tool (I): click something in the picture that should be grey or white")
            differ.push_back("eyedropper");
        // Three tips are asked for, one for each of the mixer's choices; a null mixChoice gives
        // three empty strings and so a difference.
        if (segmentTips194(w.mixChoice, 3) != strings194(DevelopPanels::mixTips)) differ.push_back("mixer's tips");
        {
            // The count comes from the control itself, so a segment too many or too few changes
            // the list of labels.
            const std::vector<std::string> labels = segmentLabels194(w.modes, w.modes ? w.modes->count() : 0);
            if (labels != strings194(DevelopPanels::modeNames) ||
                segmentTips194(w.modes, 3) != strings194(DevelopPanels::modeTips))
                differ.push_back("Before/After");
        }
        {
            std::vector<std::string> items;
            // Only the popup's first six entries take part in the comparison; a missing popup
            // leaves the list empty.
            for (int i = 0; w.zoomPopup && i < w.zoomPopup->count() && i < 6; ++i)
                items.push_back(w.zoomPopup->itemText(i).toStdString());
            if (items != strings194(DevelopSession::zoomNames)) differ.push_back("zoom box");
        }
        {
            const auto& sliders = DevelopPanels::sliders();
            const auto sharedBar = [&](const std::string& name) {
                const auto row = sliders.find(name);
                return row == sliders.end() ? std::vector<uint32_t>() : row->second.bar;
            };
            if (barColours194(w, "Temperature") != sharedBar("Temperature") || barColours194(w, "Tint") != sharedBar("Tint"))
                differ.push_back("white balance colours");
        }
        bool sameSliders = true;
        {
            // Sets compare the names in both directions whatever the order of the two maps: a
            // slider missing from the window and one the shared table does not know both count.
            std::set<std::string> mine, shared;
            for (const auto& [name, row] : w.fields) mine.insert(name);
            for (const auto& [name, row] : DevelopPanels::sliders()) shared.insert(name);
            if (mine != shared) {
                differ.push_back("sliders");
                sameSliders = false;
            }
        }
        check(differ.empty() && sameSliders,
              "its tips, choices and zoom box are the shared words; its sliders are the shared settings (" +
                  quotedList194(differ) + ")");
    }

    // 3. Following the session, changed as the window's own controls change it.
    {
        // Sets the field, announces it and then calls changed(), and reads the control while the
        // mode is still 2. Mode 0 is put back so that the later steps start from the plain view.
        session->mode = 2;
        announce194(*session, Change194::Kind::mode);
        session->changed();
        const bool modeShown = w.modes && w.modes->selected() == 2;
        session->mode = 0;
        announce194(*session, Change194::Kind::mode);
        session->changed();

        // The eyedropper is read here only while picking is on. That it went off again is looked
        // at after all the other steps, in dropperOff.
        session->picking = true;
        announce194(*session, Change194::Kind::picking);
        const bool dropperOn = w.dropper && w.dropper->isChecked();
        session->picking = false;
        announce194(*session, Change194::Kind::picking);

        // The mixer's mode decides which list a "Mix" name writes to, so it is set first: in mode
        // 2, "Mix3" must arrive in lum[3], and the row must show the same 40.
        session->mixMode = 2;
        announce194(*session, Change194::Kind::settings);
        session->set("Mix3", 40);
        const bool mixer = w.mixChoice && w.mixChoice->selected() == 2 && rowValue194(w, "Mix3") == 40 &&
                           session->s->clone()->lum[3] == 40;
        session->resetPanel("Color Mixer");
        // Read before the mode goes back to 0, so that the zero comes from the reset and not from
        // the row showing another list.
        const bool mixerReset = rowValue194(w, "Mix3") == 0;
        session->mixMode = 0;
        announce194(*session, Change194::Kind::settings);

        // The point lies in the warm block, where red 200 stands against blue 130. Making that
        // neutral takes a cooler setting, hence a temperature below -5, with the popup on its
        // third entry and the row showing the very value stored.
        session->pick(240.0, 50.0);
        const double picked = session->s->clone()->temperature;
        const bool pick = popupIndex194(w) == 2 && rowValue194(w, "Temperature") == picked && picked < -5;

        session->setWhite(0, 0, 0);
        const bool asShot = popupIndex194(w) == 0 && rowValue194(w, "Temperature") == 0;

        // The drawn points must equal the shared ones exactly, and at least one must lie more than
        // 0.01 off the diagonal. Without the second test two equal straight lines would pass
        // although the setting did nothing.
        session->set("CurveLights", 60);
        bool curve = false;
        if (w.curve) {
            const std::vector<QPointF> shared = DevelopPanels::curvePoints(*session->s->clone());
            const std::vector<QPointF>& drawn = w.curve->points;
            bool same = drawn.size() == shared.size();
            for (size_t i = 0; same && i < drawn.size(); ++i)
                same = drawn[i].x() == shared[i].x() && drawn[i].y() == shared[i].y();
            const bool bent = std::any_of(drawn.begin(), drawn.end(),
                                          [](const QPointF& p) { return std::abs(p.y() - p.x()) > 0.01; });
            curve = same && bent;
        }
        // Puts the curve back before the steps that follow.
        session->reset("CurveLights");

        // Both stay false if the window has no Tint row, which fails the check.
        bool tint = false, tintReset = false;
        if (const auto row = w.fields.find("Tint"); row != w.fields.end() && row->second) {
            ParamRow* r = row->second;
            // Does by hand what a moved slider does: the row takes the value, shows it and then
            // tells its listener. The session must store 12 and the popup go to its third entry.
            r->value = 12;
            r->showValue();
            if (r->changed) r->changed(12);
            tint = popupIndex194(w) == 2 && session->s->clone()->tint == 12;
            if (r->doubleClicked) r->doubleClicked();
            // The popup can be back on its first entry because the temperature has been 0 since
            // setWhite above.
            tintReset = popupIndex194(w) == 0 && r->value == 0 && session->s->clone()->tint == 0;
        }

        // The rows are compared with what the session now holds, not with fixed numbers, so the
        // check does not depend on what Auto works out for this ramp.
        session->autoTones();
        const auto toned = session->s->clone();
        const bool autoOk = rowValue194(w, "Exposure") == toned->exposure && rowValue194(w, "Blacks") == toned->blacks;

        session->defaults();
        const bool defaultOk = rowValue194(w, "Exposure") == 0 && popupIndex194(w) == 0;

        // The order is that of the steps above and of the printed list. The eyedropper's release
        // is not in it, so a failure with eleven trues points to dropperOff.
        const std::vector<bool> facts = {modeShown, dropperOn, mixer, mixerReset, pick, asShot,
                                         curve,     tint,      tintReset, autoOk, defaultOk};
        const bool dropperOff = w.dropper && !w.dropper->isChecked();
        check(std::all_of(facts.begin(), facts.end(), [](bool b) { return b; }) && dropperOff,
              "the window follows its session: Before/After, the eyedropper, the Color Mixer, the white balance, the "
              "Tone Curve's graph, Auto and Default (" +
                  truthList194(facts) + ")");
    }

    // 4. Cancel, as its button does.
    session->finish(false);
    // Hiding and deletion come later through the event loop, so both are awaited before anything
    // is asserted. The QPointer turns null when the window is deleted, which makes the delete
    // below harmless in that case.
    waitUntilHidden(5, window);
    flushDeletions();
    check(!session->isOpen && !DevelopWindow::current && !DevelopSession::current, "Cancel closes it");
    // A window that did not go with its session goes now.
    delete window.data();

    // 5. The shared settings by name, context and raw picture.
    {
        // One plain value, one element of a list and one more plain value; the rest keep their
        // defaults.
        DevelopSettings s;
        s.exposure = 0.75;
        s.hue[1] = 20;
        s.noiseColor = 30;
        // Written twice from the same settings, because equal settings must give equal JSON.
        const JSON first = DevelopPanels::json(s);
        const JSON second = DevelopPanels::json(s);
        const std::shared_ptr<DevelopSettings> back = DevelopPanels::settings(&first);
        // The names Camera Raw's recorded steps and filters store settings under.
        std::vector<std::string> stored;
        // The three lists are left out as they are not among keys(). The remaining names must
        // match it in order too, since vectors are compared.
        if (const JSON::Object* pairs = JRead::object(&first))
            for (const JSON::Member& pair : *pairs)
                if (pair.first != "Hue" && pair.first != "Sat" && pair.first != "Lum") stored.push_back(pair.first);
        const DevelopSource other(std::shared_ptr<const Bitmap32>(bitmap.clone()));
        // Two contexts from one source must agree on haze and diagonal, so nothing in them may
        // vary from call to call.
        const DevelopContext c1 = Develop::context(other);
        const DevelopContext c2 = Develop::context(other);
        const std::shared_ptr<Document> raw = Develop::rawPicture("/Volumes/None/IMG_94.dng", bitmap);
        // The null tests stand before the members they guard. The raw picture takes its name from
        // the path's last part and its width of 300 from the ramp.
        const bool ok = stored == DevelopPanels::keys() && first == second && back && back->exposure == 0.75 &&
                        back->hue[1] == 20 && back->noiseColor == 30 && DevelopPanels::get(s, "Exposure") == 0.75 &&
                        c1.haze == c2.haze && c1.diagonal == c2.diagonal && c1.scale == 1 && raw &&
                        raw->layers.size() == 1 && raw->name == "IMG_94.dng" && raw->width() == 300;
        check(ok, "this desktop's Actions, filters and raw files use the shared settings by name, context and raw "
                  "picture");
    }
}

} // namespace vintor::SelfTest
