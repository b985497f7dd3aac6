#pragma once

// The action recorder's entry point for commands that record steps of their
// own kind (Image Size, Canvas Size). Until actions are recorded and played in
// full, this keeps the steps of the action being recorded in memory; nothing
// is recorded while no action is being recorded, or while one is played.

#include "VintorEngine/Core/JSON.hpp"

#include <exception>
#include <map>
#include <string>
#include <vector>

namespace vintor {

class ActionsCenter {
public:
    static ActionsCenter& shared();

    struct Step {
        std::string kind;
        std::string title;
        std::map<std::string, JSON> params;
    };

    // An action is being recorded.
    bool recording = false;
    // An action is being played; its commands record nothing.
    bool playing = false;
    // The steps of the action being recorded, oldest first.
    std::vector<Step> steps;

    // Adds a step while recording (and not playing); otherwise nothing.
    void recorded(const std::string& kind, const std::string& title, std::map<std::string, JSON> params);

    void startRecording();
    void stopRecording();
};

// The text a person reads for an error: its own message, or the given plain one
// for an error that carries none.
std::string friendly(const std::exception_ptr& error, const std::string& otherwise = "An unknown error occurred.");

} // namespace vintor
