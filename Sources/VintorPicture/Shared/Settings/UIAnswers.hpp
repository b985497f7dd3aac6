#pragma once

// Prepared answers to the questions the application would put to the user.
// Every question consults the queue first; a waiting answer is used instead
// of showing the alert. Dialogs with controls of their own take a prepared
// hand instead, one per kind of dialog. Main thread only.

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

// A dialog names the hand it consults by a tag declared beside it,
//     struct Prepare { using Hand = std::function<void(Form&)>; };
// and the dialog's own header says when the hand is called and what it gives.
// Tests and the self-check set it through prepared<Tag>(); empty, the dialog
// behaves as it does for the user.
// Lists how to empty one prepared hand, for reset().
void listHand(void (*empty)());

template <class Tag>
typename Tag::Hand& prepared() {
    // One hand per tag, kept where it is, so a reference taken before stays valid.
    static typename Tag::Hand hand;
    static const bool listed = (listHand([] { hand = nullptr; }), true);
    (void)listed;
    return hand;
}

// Empties every prepared hand and the queue, so nothing prepared outlives the
// test that prepared it.
void reset();

} // namespace vintor::UIAnswers
