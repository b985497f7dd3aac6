#pragma once

// Small action trees for the tests: steps, actions and sets made directly.

#include "VintorPicture/Shared/Actions/ActionsFile.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vintor::ActionTrees {

// A "menu" step names a command under Image; other kinds have no command.
inline ActionStepPtr step(const std::string& title, const std::string& kind = "menu") {
    auto s = std::make_shared<ActionStep>();
    s->kind = kind;
    s->title = title;
    if (kind == "menu") s->command = "Image/" + title;
    return s;
}

inline PictureActionPtr action(const std::string& name, std::vector<ActionStepPtr> steps, bool open = true) {
    auto a = std::make_shared<PictureAction>();
    a->name = name;
    a->steps = std::move(steps);
    a->open = open;
    return a;
}

inline ActionSetPtr set(const std::string& name, std::vector<PictureActionPtr> actions, bool open = true) {
    auto s = std::make_shared<ActionSet>();
    s->name = name;
    s->actions = std::move(actions);
    s->open = open;
    return s;
}

} // namespace vintor::ActionTrees
