#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <unordered_map>

namespace vintor::UIAnswers {

std::deque<int64_t> queued;
std::vector<std::string> asked;

std::optional<int64_t> take(const std::string& question) {
    if (queued.empty()) return std::nullopt;
    asked.push_back(question);
    int64_t answer = queued.front();
    queued.pop_front();
    return answer;
}

bool confirmFrom(int64_t answer) { return answer == 1; }

int64_t choiceFromResult(int64_t alertResult, int64_t buttons) {
    constexpr int64_t firstButton = 1000;
    // Compared before subtracting, so no result can overflow.
    if (buttons < 1 || alertResult <= firstButton) return 0;
    if (alertResult - firstButton >= buttons) return buttons - 1;
    return alertResult - firstButton;
}

// Node-based, so a hand stays where it is while others are prepared.
static std::unordered_map<std::type_index, HeldHand>& hands() {
    static std::unordered_map<std::type_index, HeldHand> held;
    return held;
}

HeldHand& heldHand(std::type_index kind) { return hands()[kind]; }

void reset() {
    // Emptied in place rather than erased, so a reference to a hand taken
    // before stays valid.
    for (auto& [kind, held] : hands())
        if (held.empty) held.empty(held.hand);
    queued.clear();
    asked.clear();
}

} // namespace vintor::UIAnswers
