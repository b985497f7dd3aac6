/*
 * Keeps at most one About window alive and builds it from the lines AboutText gives. show() reuses
 * the window held by a static QPointer or has make() build one, then brings it to the front.
 * Closing deletes the dialog, which empties the pointer, so shown() then gives null and the next
 * show() builds afresh.
 */
#include "VintorPicture/Dialogs/AboutBox.hpp"

#include "VintorPicture/Shared/Settings/WindowLayout.hpp"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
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

// The pointer lives inside the function, so it is made at the first call and shared by show() and
// shown().
QPointer<QDialog>& window() {
    static QPointer<QDialog> kept;
    return kept;
}

QDialog* make() {
    const auto lines = AboutText::lines(orQuestionMark(VINTOR_VERSION), orQuestionMark(VINTOR_BUILD));
    auto* box = new QDialog(nullptr);
    // Without this a closed window would only be hidden, and shown() would go on giving it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("About ") + QString::fromStdString(lines.front()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(24, 20, 28, 20);
    row->setSpacing(18);
    auto* icon = new QLabel(box);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    row->addLayout(words);
    // One label a line: the name, the version with its build, and the
    // copyright as the only credit; the empty line is the gap between.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            words->addSpacing(10);
            continue;
        }
        auto* label = new QLabel(QString::fromStdString(lines[i]), box);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (i == 0) {
            QFont bold = label->font();
            bold.setBold(true);
            // The name is set 1.3 times as large as the other lines: 10 points become 13.
            bold.setPointSizeF(bold.pointSizeF() * 1.3);
            label->setFont(bold);
        }
        words->addWidget(label);
    }
    words->addStretch();
    // Taken last, once each label is in the layout, so the hint covers them all.
    box->setFixedSize(box->sizeHint());
    return box;
}

} // namespace

QDialog* show() {
    QPointer<QDialog>& kept = window();
    if (!kept) kept = make();
    kept->show();
    kept->raise();
    kept->activateWindow();
    return kept;
}

QDialog* shown() { return window(); }

} // namespace vintor::AboutBox
