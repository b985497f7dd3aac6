#pragma once

// The three forms of question. Each consults the prepared answers first and
// shows an application-modal alert only when none is waiting.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vintor::UI {

// A yes-or-no question with the accepting button okTitle and "Cancel"; true
// when the accepting button was chosen (a prepared answer of 1).
bool confirm(const std::string& message, const std::string& informative, const std::string& okTitle = "OK",
             QWidget* parent = nullptr);

// The place, from 0, of the chosen button; the first is the default
// (Return), "Cancel" or else the last answers Escape. A prepared answer is
// the place itself, brought within the buttons.
int64_t choose(const std::string& message, const std::string& informative, const std::vector<std::string>& buttons,
               QWidget* parent = nullptr);

// A message with a single "OK"; then runs afterwards, answered or not.
void tell(const std::string& message, const std::string& informative, const std::function<void()>& then = {},
          QWidget* parent = nullptr);

// The same as a sheet on the window, shown without waiting for the answer;
// with no window, tell.
void tellOn(const std::string& message, const std::string& informative, QWidget* window);

void beep();
// How many times beep has sounded in this run.
int64_t beepCount();

// In self-check mode, where nobody is there to answer, a question without a
// prepared answer is a failed check and takes Cancel instead of waiting
// forever: true then. Always false outside that mode.
bool leftUnanswered(const std::string& title);

// Which of buttons answers Escape: the one titled "Cancel", else the last.
int64_t escapePlace(const std::vector<std::string>& buttons);

} // namespace vintor::UI
