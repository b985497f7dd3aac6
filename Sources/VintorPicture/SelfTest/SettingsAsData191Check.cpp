// The Settings window held against the shared settings list it is drawn
// from: each row read back into the list's one-line form, the keys of the
// settings, and OK storing what was chosen through the list's writers.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/SettingsList.hpp"
#include "VintorPicture/Window/PreferencesWindow.hpp"
#include "VintorRelease/ReleaseSettings.hpp"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace settings191Parts {

// The widgets a layout arranges, in order; spacers and stretches are not views.
std::vector<QWidget*> arranged(const QLayout* layout) {
    // A view without a layout passes null here and gets an empty list, which settingsLine then
    // reads as a row it doesn't know.
    std::vector<QWidget*> views;
    if (!layout) return views;
    // itemAt(i)->widget() is null for a nested layout as well as for a spacer, so widgets inside a
    // nested layout are not collected.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* view = layout->itemAt(i)->widget()) views.push_back(view);
    return views;
}

// The part of the class name after the last "::", so "A::B::Field" gives "Field"; the 2 added
// skips the colons. A name without a namespace comes back whole.
std::string unqualifiedClass(const QObject* object) {
    const std::string name = object->metaObject()->className();
    const std::size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// One row of the window in the settings list's one-line form.
std::string settingsLine(QWidget* view) {
    if (const auto* text = qobject_cast<QLabel*>(view)) {
        // Both kinds of text row are plain labels, so the text colour alone tells a heading from a
        // note. A change to the heading's colour in the window has to keep this comparison true.
        const bool heading = text->palette().color(QPalette::WindowText) == Theme::blue();
        return (heading ? "heading " : "note ") + text->text().toStdString();
    }
    // A setting's row is a box layout with exactly two widgets, the title label and then the
    // control. The size test comes before parts[0] is touched, and a row built otherwise yields
    // its class name in parentheses, which shows up as a differing line.
    const std::vector<QWidget*> parts = arranged(view->layout());
    const auto* title = parts.size() == 2 ? qobject_cast<QLabel*>(parts[0]) : nullptr;
    if (!title || !qobject_cast<QBoxLayout*>(view->layout())) return "(" + unqualifiedClass(view) + ")";
    const std::string name = title->text().toStdString();
    QWidget* control = parts[1];
    // Takes the value as the slider's own label words it, so the formatting of the number is
    // compared too.
    if (const auto* slider = qobject_cast<SliderField*>(control))
        return "slider " + name + " " + slider->value->text().toStdString();
    // Segments are joined by " / " and followed by what selected() returns: segments Off and On
    // with 1 selected read "choice Name: Off / On = 1". A null segment adds an empty text but
    // keeps its place.
    if (const auto* choice = qobject_cast<ChoiceControl*>(control)) {
        std::string line = "choice " + name + ": ";
        for (int i = 0; i < choice->count(); ++i) {
            const QAbstractButton* segment = choice->segment(i);
            line += (i ? " / " : "") + (segment ? segment->text().toStdString() : std::string());
        }
        return line + " = " + std::to_string(choice->selected());
    }
    if (const auto* button = qobject_cast<QAbstractButton*>(control))
        return "check " + name + ": " + button->text().toStdString() + " = " + (button->isChecked() ? "on" : "off");
    return "(" + unqualifiedClass(control) + ")";
}

// Prefs hands switches back as doubles, so they are split at 0.5 instead of being compared for
// equality: 0 is below, 1 is not.
bool below(double value) { return value < 0.5; }

// Limits the value to 1 to 100 and then drops the fraction: 0 gives 1, 92.7 gives 92 and 140 gives
// 100.
int64_t quality(double value) { return int64_t(std::clamp(value, 1.0, 100.0)); }

// The check's PreferencesWindow is a local object, so the static pointer is cleared before that
// object ends. Both ways out of the check come through here.
void closeSettings(PreferencesWindow& settings) {
    settings.window->hide();
    PreferencesWindow::shown = nullptr;
}

} // namespace settings191Parts

void settingsAsData191(CheckDriver&) {
    using namespace settings191Parts;
    section("Settings as data (" + VintorFile::appName +
            " 1.91): Shared/SettingsList says what this desktop's Settings window shows, line by line");
    const std::vector<SettingItem> items = SettingsList::items();
    PreferencesWindow settings;
    // The column of rows is reached from the first item's view through its parent's layout. Each
    // step passes a null on, so a window without item views ends in the failed check below.
    QWidget* first = settings.itemViews.empty() ? nullptr : settings.itemViews.front();
    QWidget* holder = first ? first->parentWidget() : nullptr;
    const QBoxLayout* column = holder ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
    std::vector<QWidget*> rows = arranged(column);
    // Finding the first view among the rows proves this is the right column, and also that rows
    // isn't empty when pop_back takes the last one.
    if (!column || std::find(rows.begin(), rows.end(), first) == rows.end()) {
        check(false, "the Settings window has its lines");
        closeSettings(settings);
        return;
    }
    // The last view is the row of buttons.
    rows.pop_back();

    // What the window shows: a row it hides (another desktop's note, or the
    // Updates row of a copy that cannot check) is not on screen.
    std::vector<std::string> windowLines, expected;
    // isHidden is true for a row hidden explicitly, whereas isVisible would also be false for rows
    // whose window isn't on screen.
    for (QWidget* row : rows)
        if (!row->isHidden()) windowLines.push_back(settingsLine(row));
    for (const SettingItem& item : items)
        if (!item.platformOnly) expected.push_back(SettingsList::line(item));
    // These two rows are not taken from the items, so they are added by hand after them. The
    // Updates check box has an empty title, hence "check : " with nothing before the colon.
    expected.push_back("heading Updates");
    expected.push_back(std::string("check : Check for updates automatically = ") +
                       (ReleaseSettings::autoCheck() ? "on" : "off"));
    // A set drops duplicates, so its size equals the number of items only if no id occurs twice.
    std::set<std::string> ids;
    for (const SettingItem& item : items) ids.insert(item.id);
    check(windowLines == expected && settings.itemViews.size() == items.size() && ids.size() == items.size(),
          "the Settings window shows the shared list, line for line, then this desktop's own Updates (" +
              std::to_string(items.size()) + " lines as data, " + std::to_string(windowLines.size()) +
              " in the window)");
    if (windowLines != expected) {
        // Lines are paired by position, so one row too many can make the rows after it differ as
        // well. A window line past the end of the list is noted against "(none)".
        for (std::size_t i = 0; i < windowLines.size(); ++i) {
            if (i < expected.size() && expected[i] == windowLines[i]) continue;
            note("window line " + std::to_string(i) + ": " + windowLines[i]);
            note("as data:        " + (i < expected.size() ? expected[i] : std::string("(none)")));
        }
    }

    {
        std::vector<std::string> keys, platformOnly;
        for (const SettingItem& item : items) {
            // Headings and notes hold no value, so the remaining kinds are the ones whose id is a
            // key in Prefs.
            const bool setting = !std::holds_alternative<SettingItem::Heading>(item.kind) &&
                                 !std::holds_alternative<SettingItem::Note>(item.kind);
            if (setting) keys.push_back(item.id);
            if (item.platformOnly) platformOnly.push_back(item.id);
        }
        // The vectors are compared whole, so the order of the settings counts as well as their
        // keys. A renamed id would look for its value under another key than the one it was stored
        // under.
        const std::vector<std::string> fixed = {"history.steps", "cursor.precise", "view.backdrop",
                                                "grid.step",     "jpeg",           "raw.window"};
        check(keys == fixed && platformOnly == std::vector<std::string>{"note.files"},
              "each setting is named by its key in Prefs, as before; only the note about which program opens "
              "files is another desktop's alone");
    }

    {
        // apply writes to the same Prefs, so the present values are read first, to be put back
        // afterwards.
        const double oldPointer = Prefs::get("cursor.precise", 0);
        const double oldRaw = Prefs::get("raw.window", 1);
        const int64_t oldQuality = quality(Prefs::get("jpeg", 92));
        // Each switch is set to the opposite of its present state, so a stored 0 becomes 1 and a
        // successful apply must show a change.
        settings.chosen["cursor.precise"] = below(oldPointer) ? 1 : 0;
        settings.chosen["raw.window"] = below(oldRaw) ? 1 : 0;
        bool hasJpeg = false;
        // If the list has no jpeg slider, or a null one, hasJpeg stays false and the check fails
        // instead of following a null pointer.
        if (auto found = settings.sliders.find("jpeg"); found != settings.sliders.end() && found->second) {
            found->second->show(55);
            hasJpeg = true;
        }
        settings.apply();
        const double newPointer = Prefs::get("cursor.precise", 0);
        const double newRaw = Prefs::get("raw.window", 1);
        const int64_t newQuality = quality(Prefs::get("jpeg", 92));
        // The old values go back before the result is reported, the switches as 0 or 1 and the
        // quality as the whole number read above.
        Prefs::set("cursor.precise", below(oldPointer) ? 0 : 1);
        Prefs::set("raw.window", below(oldRaw) ? 0 : 1);
        Prefs::set("jpeg", double(oldQuality));
        check(hasJpeg && below(newPointer) != below(oldPointer) && below(newRaw) != below(oldRaw) && newQuality == 55,
              "OK keeps what was chosen, through the shared list's settings");
    }
    closeSettings(settings);
}

} // namespace vintor::SelfTest
