#pragma once

// The commit key on Qt's key events: Ctrl+Return commits the text being
// typed. The stack holds the type tool's character panel, so the key works
// while one of the panel's fields has the keyboard; the window's root view
// tries the same key before anything else.

#include <QWidget>

#include <memory>

class QKeyEvent;

namespace vintor {

class TypeTool;

class CommitKeyStack : public QWidget {
    Q_OBJECT
public:
    // Made with its tool; the stack lays its views out in a column.
    explicit CommitKeyStack(const std::shared_ptr<TypeTool>& tool, QWidget* parent = nullptr);

    std::weak_ptr<TypeTool> tool;

    // TypeTool::commitKey for a key press or shortcut override; a text field
    // of the event's window that has the keyboard gives it up first, so the
    // typed value is taken.
    static bool commitKey(const QKeyEvent& event, TypeTool* tool);

protected:
    bool event(QEvent* event) override;
};

} // namespace vintor
