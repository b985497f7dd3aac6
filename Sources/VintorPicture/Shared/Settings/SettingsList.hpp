#pragma once

// The rows of the Settings window as data: each row's key, title and kind,
// with the reader and writer of its value. Other parts read the same list;
// nothing here makes a widget.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace vintor {

struct SettingItem {
    // A number on a slider field; format gives the text shown beside it.
    struct Slider {
        double min = 0;
        double max = 1;
        bool log = false;
        std::function<std::string(double)> format;
        std::function<double()> read;
        std::function<void(double)> write;
    };
    // One of several options, by index.
    struct Choice {
        std::vector<std::string> options;
        std::function<int64_t()> read;
        std::function<void(int64_t)> write;
    };
    // A check box with its own label.
    struct Check {
        std::string label;
        std::function<bool()> read;
        std::function<void(bool)> write;
    };
    // A section title; the row's title is the text.
    struct Heading {};
    // An explanation; the row's title is the text.
    struct Note {};
    using Kind = std::variant<Slider, Choice, Check, Heading, Note>;

    std::string id;
    std::string title;
    Kind kind;
    // Holds only for another desktop; the settings window leaves it out.
    bool platformOnly = false;
};

namespace SettingsList {

// The rows in the order shown.
std::vector<SettingItem> items();

// "history.steps" (60 when absent or not a number), 10 to 300, cut to a whole number.
int64_t undoSteps();

// The row in one line of text, with its current value: "slider <title> <shown
// value>", "choice <title>: <a> / <b> = <index>", "check <title>: <label> =
// on|off", "heading <title>" or "note <title>". The self-check compares the
// window with the list through these lines.
std::string line(const SettingItem& item);

// The rounding of every writer: to the nearest whole number, halves away from zero.
double whole(double value);

} // namespace SettingsList

} // namespace vintor
