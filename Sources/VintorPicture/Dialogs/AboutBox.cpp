#include "VintorPicture/Dialogs/AboutBox.hpp"

#include "VintorPicture/Shared/Settings/WindowLayout.hpp"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <string>

#ifndef VINTOR_VERSION
#define VINTOR_VERSION ""
#endif
#ifndef VINTOR_BUILD
#define VINTOR_BUILD ""
#endif

namespace vintor::AboutBox {

namespace {

std::string orQuestionMark(const char* text) { return text && *text ? std::string(text) : std::string("?"); }

} // namespace

void show() {
    const auto lines = AboutText::lines(orQuestionMark(VINTOR_VERSION), orQuestionMark(VINTOR_BUILD));
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += QString::fromStdString(lines[i]);
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle("About Vintorcraft Picture");
    box.setText(text);
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box.exec();
}

} // namespace vintor::AboutBox
