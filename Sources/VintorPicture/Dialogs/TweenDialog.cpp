#include "VintorPicture/Dialogs/TweenDialog.hpp"

namespace vintor::TweenDialog {

QPointer<QWidget> open;

// Being built.
void run(QWidget*, const std::vector<std::string>&, double, const std::function<void(const TweenChoice&)>&) {}

} // namespace vintor::TweenDialog
