#pragma once

// An operation with settings, as an action records and plays it: its stored
// kind, title, menu place, the settings a step keeps (each key written once,
// beside what it means), how it plays on a window, and what the Actions panel
// shows of it. Each sits on its command's record (Command::step), written in
// the command's own area file; the registry finds it by kind.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/ParamSpec.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

struct ActionStep;
class PictureWindowModel;

// One setting a step keeps: its key, what it means, and its default, range and
// choices in the engine's parameter shape.
struct StepParam {
    std::string_view key;
    std::string help;
    ParamSpec spec;
};

struct StepOperation {
    using Play = std::function<void(const ActionStep&, PictureWindowModel&)>;

    // The step's stored kind ("imagesize").
    std::string_view kind{};
    std::string title{};
    // Where its command sits in the menus ("Image/Image Size"); for a family
    // (filters, adjustments) the menu its members' items sit in.
    std::string menu{};
    std::vector<StepParam> params{};
    // Plays a step without its dialog, on the window's picture.
    Play apply{};
    // Opens the operation's dialog with the step's settings; the player waits
    // for it to close.
    Play ask{};
    // The Actions panel's text after the step's title, from its params; none: no text.
    std::function<std::string(const JSON& params)> detail{};

    // The setting of this key; a key no setting has is a fault (logic_error).
    const StepParam& param(std::string_view key) const;
    // Hands a step of this kind to the actions recorder; only declared keys
    // may be given (Shared/Actions/ActionSteps.cpp, beside the recorder).
    void record(const std::string& stepTitle, std::map<std::string, JSON> values) const;
};

} // namespace vintor
