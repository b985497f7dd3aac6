#pragma once

// The Tween dialog: what to tween towards, how many frames, which looks.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vintor {

struct TweenChoice {
    int64_t index = 0;
    int64_t frames = 5;
    bool position = true;
    bool opacity = true;
};

namespace TweenDialog {

// The dialog while it is open, for the self-check mode to reach.
extern QPointer<QWidget> open;

// Modal over parent; then is called on OK only.
void run(QWidget* parent, const std::vector<std::string>& choices, double frames,
         const std::function<void(const TweenChoice&)>& then);

} // namespace TweenDialog

} // namespace vintor
