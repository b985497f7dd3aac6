#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <QWidget>

namespace vintor {

struct ReleaseDialog::Parts {
    std::string heading;
    std::vector<QPushButton*> buttons;
    int width = 0;
    int result = -1;
};

std::function<int(const std::string&)> ReleaseDialog::testAnswer;

std::shared_ptr<ReleaseDialog> ReleaseDialog::make(const std::string&, const std::string& heading,
                                                   const std::vector<std::string>&, int width) {
    std::shared_ptr<ReleaseDialog> dialog(new ReleaseDialog);
    dialog->parts = std::make_unique<Parts>();
    dialog->parts->heading = heading;
    dialog->parts->width = width;
    return dialog;
}

ReleaseDialog::~ReleaseDialog() = default;
QWidget* ReleaseDialog::window() const { return nullptr; }
const std::string& ReleaseDialog::heading() const { return parts->heading; }
const std::vector<QPushButton*>& ReleaseDialog::buttons() const { return parts->buttons; }
QVBoxLayout* ReleaseDialog::body() const { return nullptr; }
int ReleaseDialog::width() const { return parts->width; }
int ReleaseDialog::result() const { return parts->result; }
QLabel* ReleaseDialog::addText(const std::string&, double, bool, bool, int) { return nullptr; }
QPushButton* ReleaseDialog::addButton(const std::string&, int, std::function<void()>) { return nullptr; }
void ReleaseDialog::add(QWidget*, int, bool) {}
void ReleaseDialog::show(bool) {}
int ReleaseDialog::runModal() { return testAnswer ? testAnswer(parts->heading) : 0; }
void ReleaseDialog::close() {}
void ReleaseDialog::fit() {}
void ReleaseDialog::place() {}
std::vector<std::string> ReleaseDialog::allTexts() const { return {}; }
std::vector<std::string> ReleaseDialog::allButtonTitles() const { return {}; }
int ReleaseDialog::ask(const std::string& heading, const std::string&, const std::vector<std::string>&) {
    return testAnswer ? testAnswer(heading) : 0;
}
const std::vector<std::shared_ptr<ReleaseDialog>>& ReleaseDialog::shown() {
    static std::vector<std::shared_ptr<ReleaseDialog>> list;
    return list;
}
QColor ReleaseDialog::back() { return QColor(38, 43, 51); }
QColor ReleaseDialog::field() { return QColor(29, 33, 39); }
QColor ReleaseDialog::text() { return QColor::fromRgbF(0.92f, 0.92f, 0.92f); }
QColor ReleaseDialog::dim() { return QColor::fromRgbF(0.62f, 0.62f, 0.62f); }
bool ReleaseDialog::cancelLike(const std::string&) { return false; }

} // namespace vintor
