#pragma once

// The Actions tab of the layers panel: the sets, their actions and the
// actions' steps as indented rows over a strip of six buttons. It keeps no
// state of its own: what is chosen and folded lives in ActionLibrary, what
// records in ActionRecorder, and every panel rebuilds its rows whenever the
// tree changes.

#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vintor {

class ActionsView;
class PictureWindowModel;

// One row: a set, an action or a step.
class ActionRowView : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        std::string title;
        std::function<void()> handler;
    };
    // lead: the tick box and dialog toggle of a step, placed before the text.
    ActionRowView(int64_t indent, std::optional<bool> open, const std::vector<QWidget*>& lead, const QString& text,
                  const QString& detail, ActionItem item, ActionsView* view, std::vector<Entry> menu,
                  std::function<void()> toggle);

    ActionItem item;
    QPointer<ActionsView> view;
    std::vector<Entry> items;
    std::function<void()> toggle;

    const int64_t indent;
    // Its width is the indent.
    QWidget* spacer = nullptr;
    // The fold button of a set or an action; null on steps.
    QToolButton* disclosure = nullptr;
    QLabel* title = nullptr;
    // A step's detail under its title; null elsewhere (sets and actions show it as the tip).
    QLabel* detailLabel = nullptr;

    // Whether the row shows the library's chosen object.
    bool chosen() const;
    // The row's menu, its entries in order; the caller owns it. Makes the row's item the chosen one.
    QMenu* menuFor();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class ActionsView : public QWidget {
    Q_OBJECT
public:
    struct PanelButton {
        const char* key;
        const char* symbol;
        const char* tip;
    };
    // The strip, left to right.
    static const std::array<PanelButton, 6> panelButtons;
    static constexpr int stripHeight = 32;
    static constexpr int buttonPitch = 30;
    // The Record button while an action records.
    static QColor recordingRed();

    explicit ActionsView(QWidget* parent = nullptr);

    // The window the panel belongs to; none acts without a window.
    QPointer<PictureWindowModel> host;
    QScrollArea* scroll = nullptr;
    // Holds the rows and the empty note.
    QWidget* listView = nullptr;
    QVBoxLayout* list = nullptr;
    QToolButton* recordButton = nullptr;
    std::vector<QToolButton*> bar;
    // The row views in the list, top to bottom (the note is not one).
    std::vector<ActionRowView*> rows;
    // How to make an action, while no set holds one; null otherwise.
    QPointer<QLabel> emptyNote;
    // Above the rows, what the actions file could not do (read, or save); null while all is well.
    QPointer<QLabel> fileNote;

    // Throws the rows away and builds them again from the tree; tints Record.
    void refresh();
    // ActionLibrary::changed.
    void changed();
    // Moves the highlight to the chosen row.
    void showChosen();
    // The list over the strip, the strip's buttons at the right.
    void placeViews();

    // A name, or none to ask. The new set, or the first when nothing was added.
    ActionSetPtr newSet(std::optional<std::string> name);
    // A name, or none to ask. The new action, recording; none when nothing was added.
    PictureActionPtr newAction(std::optional<std::string> name);
    // Asks for a set's or an action's new name; anything else is left alone.
    void askRename(const ActionItem& item);
    // Plays an action from its first step on the panel's picture, then redraws.
    void playFromStart(const PictureActionPtr& action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> handler(const std::string& key);
    std::vector<QWidget*> leadViews(const ActionRow& row);
};

} // namespace vintor
