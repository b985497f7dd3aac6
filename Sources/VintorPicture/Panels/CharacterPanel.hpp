#pragma once

// The type tool's Character and Paragraph panel: line spacing, tracking,
// kerning, baseline shift, caps, the styles, the alignment, indents and
// paragraph spacing of the text the options act on. It reads its values once,
// when built; every control edits through TypeTool::change with the step's
// title, and holds the tool weakly. Shown in a popup under the options bar's
// Character & Paragraph button.

#include <QFrame>
#include <QString>

#include <memory>

namespace vintor {

class TypeTool;

// The panel's content from tool.current(): a CommitKeyStack (Ctrl+Return in
// one of its fields commits the typing) in the theme's dark container.
QWidget* buildCharacterPanel(const std::shared_ptr<TypeTool>& tool);

// The popup holding a freshly built panel. Closes when the user clicks
// elsewhere and is deleted once closed.
class CharacterPopover : public QFrame {
    Q_OBJECT
public:
    CharacterPopover(const std::shared_ptr<TypeTool>& tool, QWidget* parent);

    QWidget* panel = nullptr;
    // Shows the popup below the anchor, centred under it and kept on its
    // screen; without an anchor, centred on the parent's window.
    void showUnder(QWidget* anchor);
};

} // namespace vintor
