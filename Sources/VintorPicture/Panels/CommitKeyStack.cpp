/*
 * Translates Qt key events into the type tool's own key stroke and lets the tool decide whether
 * they commit. The widget applies this to events reaching it and passes on whatever the tool does
 * not take.
 */
#include "VintorPicture/Panels/CommitKeyStack.hpp"

#include "VintorPicture/Shared/Tools/TypeTool.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vintor {

CommitKeyStack::CommitKeyStack(const std::shared_ptr<TypeTool>& typeTool, QWidget* parent)
    : QWidget(parent), tool(typeTool) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

bool CommitKeyStack::commitKey(const QKeyEvent& event, TypeTool* tool) {
    const bool down = event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride;
    const Qt::KeyboardModifiers mods = event.modifiers();
    TypeTool::KeyStroke key;
    key.keyDown = down;
    // The main Return key and the keypad's Enter count alike.
    key.returnKey = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    key.shift = mods.testFlag(Qt::ShiftModifier);
    // On a Mac, Qt by default reports Command as ControlModifier and Control as MetaModifier,
    // which this mapping follows.
    key.command = mods.testFlag(Qt::ControlModifier);
    key.option = mods.testFlag(Qt::AltModifier);
    key.control = mods.testFlag(Qt::MetaModifier);
    return TypeTool::commitKey(key, tool, [] {
        QWidget* focused = QApplication::focusWidget();
        if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QAbstractSpinBox*>(focused)) focused->clearFocus();
    });
}

bool CommitKeyStack::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        // Holds the tool through the call; commitKey receives null once it is gone.
        const std::shared_ptr<TypeTool> typeTool = tool.lock();
        if (commitKey(static_cast<QKeyEvent&>(*event), typeTool.get())) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace vintor
