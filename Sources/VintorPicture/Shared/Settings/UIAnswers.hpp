#pragma once

// Prepared answers to the questions the application would put to the user.
// Every question consults the queue first; a waiting answer is used instead
// of showing the alert. Main thread only.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vintor::UIAnswers {

// Answers waiting, the next at the front.
extern std::deque<int64_t> queued;
// The questions answered from the queue, in the order asked.
extern std::vector<std::string> asked;

// The next waiting answer, recording the question; none, recording nothing,
// when the queue is empty.
std::optional<int64_t> take(const std::string& question);

// A yes-or-no question's answer: yes exactly for 1.
bool confirmFrom(int64_t answer);

// The place, from 0, of the chosen one of buttons buttons, from an alert's
// result (1000 for the first button, 1001 for the second and so on); results
// outside the buttons give the nearest end.
int64_t choiceFromResult(int64_t alertResult, int64_t buttons);

} // namespace vintor::UIAnswers
