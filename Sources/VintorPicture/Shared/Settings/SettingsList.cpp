/*
 * Builds the settings rows as plain values and turns one row into a line of text. Each row that
 * holds a value carries closures that go to Prefs when they are called, so a list built once still
 * shows current values and needs no refresh. The slider writers round through whole() before
 * storing, while limits on what is stored are mostly applied on reading. The helpers in the
 * unnamed namespace keep the shown text and the handling of non-finite values the same from row to
 * row.
 */
#include "VintorPicture/Shared/Settings/SettingsList.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

namespace vintor {

namespace SettingsList {

double whole(double value) { return std::round(value); }

namespace {

std::string wholeText(double value) { return std::to_string(toInt(whole(value))); }

// A stored value that is not a finite number reads as the fallback, never
// as a number cut from NaN.
double number(const std::string& key, double fallback) {
    // The fallback serves twice: for an absent key here, and for a non-finite value on the next
    // line. The check has to come before any clamp, because std::clamp passes NaN through.
    const double v = Prefs::get(key, fallback);
    return std::isfinite(v) ? v : fallback;
}

SettingItem heading(const std::string& id, const std::string& title) { return {id, title, SettingItem::Heading{}}; }

SettingItem note(const std::string& id, const std::string& title, bool platformOnly = false) {
    return {id, title, SettingItem::Note{}, platformOnly};
}

} // namespace

// The limits match those of the "history.steps" slider in items() and must change with them. A
// stored 5 gives 10, and 1000 gives 300.
int64_t undoSteps() { return toInt(std::clamp(number("history.steps", 60), 10.0, 300.0)); }

std::vector<SettingItem> items() {
    std::vector<SettingItem> rows;
    rows.push_back(heading("head.working", "Working"));

    // The writer does not clamp; undoSteps() does that on each read, for the slider as for other
    // callers.
    rows.push_back({"history.steps", "Undo steps",
                    SettingItem::Slider{10, 300, false, wholeText,
                                        [] { return double(undoSteps()); },
                                        [](double v) { Prefs::set("history.steps", whole(v)); }}});
    rows.push_back(note("note.steps", "More steps use more memory on big pictures."));

    // Kept as the number 0 or 1 and read against 0.5. An index other than 1 is written as 0.
    rows.push_back({"cursor.precise", "Brush pointer",
                    SettingItem::Choice{{"Brush outline", "Precise cross"},
                                        [] { return int64_t(Prefs::get("cursor.precise", 0) >= 0.5 ? 1 : 0); },
                                        [](int64_t index) { Prefs::set("cursor.precise", index == 1 ? 1 : 0); }}});

    rows.push_back(heading("head.looks", "Looks"));

    std::vector<std::string> backdropNames;
    for (const auto& b : Prefs::backdrops) backdropNames.push_back(b.name);
    // The stored number is the position in Prefs::backdrops, so reordering that table changes what
    // a saved setting selects.
    rows.push_back({"view.backdrop", "Round the picture",
                    SettingItem::Choice{backdropNames, [] { return Prefs::backdrop(); },
                                        [](int64_t index) { Prefs::set("view.backdrop", double(index)); }}});

    // The floor of 1 is applied after rounding: 0.3 rounds to 0 and is stored as 1. The reader
    // repeats it for values that came from elsewhere.
    rows.push_back({"grid.step", "Grid every",
                    SettingItem::Slider{2, 1000, true, [](double v) { return wholeText(v) + " px"; },
                                        [] { return std::max(number("grid.step", 50), 1.0); },
                                        [](double v) { Prefs::set("grid.step", std::max(whole(v), 1.0)); }}});

    rows.push_back(heading("head.files", "Files"));

    rows.push_back({"jpeg", "JPEG quality",
                    SettingItem::Slider{1, 100, false, wholeText, [] { return double(Prefs::jpegQuality()); },
                                        [](double v) { Prefs::set("jpeg", whole(v)); }}});

    // The default of 1 makes an absent key count as on.
    rows.push_back({"raw.window", "Camera raw",
                    SettingItem::Check{"Open raw files in the develop window",
                                       [] { return Prefs::get("raw.window", 1) >= 0.5; },
                                       [](bool on) { Prefs::set("raw.window", on ? 1 : 0); }}});

    rows.push_back(note("note.files",
                        VintorFile::appName +
                            " opens .vcpic and .vinpic, Photoshop files and every picture this computer reads. To make "
                            "it open them when double-clicked, choose it under Open With in your file manager.",
                        true));
    return rows;
}

std::string line(const SettingItem& item) {
    // One overload for each alternative of Kind; adding an alternative without one here stops
    // std::visit from compiling. The title is held by reference, which is enough because the
    // visitor lives only for the call.
    struct Text {
        const std::string& title;
        std::string operator()(const SettingItem::Slider& s) const {
            // An empty format falls back to wholeText, but read is called unchecked and must be
            // set.
            return "slider " + title + " " + (s.format ? s.format(s.read()) : wholeText(s.read()));
        }
        std::string operator()(const SettingItem::Choice& c) const {
            std::string text = "choice " + title + ": ";
            for (size_t i = 0; i < c.options.size(); ++i) text += (i ? " / " : "") + c.options[i];
            return text + " = " + std::to_string(c.read());
        }
        std::string operator()(const SettingItem::Check& c) const {
            return "check " + title + ": " + c.label + " = " + (c.read() ? "on" : "off");
        }
        std::string operator()(const SettingItem::Heading&) const { return "heading " + title; }
        std::string operator()(const SettingItem::Note&) const { return "note " + title; }
    };
    return std::visit(Text{item.title}, item.kind);
}

} // namespace SettingsList

} // namespace vintor
