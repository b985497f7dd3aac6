#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <vector>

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

static std::vector<void (*)()>& hands() {
    static std::vector<void (*)()> listed;
    return listed;
}

void listHand(void (*empty)()) { hands().push_back(empty); }

void reset() {
    // Emptied in place, so a reference to a hand taken before stays valid.
    for (void (*empty)() : hands()) empty();
    queued.clear();
    asked.clear();
}

} // namespace vintor::UIAnswers
