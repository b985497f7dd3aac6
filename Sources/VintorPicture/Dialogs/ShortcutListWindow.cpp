/*
 * Collects keys and their descriptions into sections and lays these out in three columns that
 * scroll together. The static show is the way in: it joins the tools, the fixed sections and those
 * that menuSections derives from the menu bar data, then hands the list to the constructor.
 * menuSections walks each menu through liveMenuRows, which finds a command's key by its path of
 * titles. The window deletes itself on closing, and the guarded pointer shown then becomes null.
 */
#include "VintorPicture/Dialogs/ShortcutListWindow.hpp"

#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vintor {

QPointer<ShortcutListWindow> ShortcutListWindow::shown;

namespace {

// Walks the entries depth first. titles holds the full path from the menu's own title down and is
// what keys are looked up by, while prefix holds only the submenu titles, because the section
// heading already names the menu. With a menu File, a submenu Export and a command PNG, titles is
// File, Export, PNG and the row reads "Export › PNG".
void liveMenuRows(const std::vector<MenuEntry>& entries, std::vector<std::string>& titles, const std::string& prefix,
              std::vector<ShortcutRow>& rows) {
    for (const MenuEntry& e : entries) {
        // Skipped before the push, so that each push below is matched by the pop at the end of the
        // loop body.
        if (e.omitOnLinux || e.kind == MenuEntry::Kind::separator) continue;
        titles.push_back(e.title);
        if (e.kind == MenuEntry::Kind::submenu) {
            liveMenuRows(e.children, titles, prefix + e.title + " \u203A ", rows);
        } else {
            const std::string path = Shortcuts::path(titles);
            // The bars carry the keys in effect for the commands of the table.
            const std::optional<KeyCombo> key =
                Shortcuts::table.count(path) ? Shortcuts::effective(path) : KeyCombo::normalised(e.key, e.mods);
            // A command outside the table shows the key from its own menu entry. A command with no
            // key gets no row.
            if (key) rows.push_back({key->shown(), prefix + e.title});
        }
        titles.pop_back();
    }
}

// Cuts the text to width pixels with an ellipsis. The label is made with the full text first
// because the measuring needs its font; the tooltip carries the full text only when something was
// cut.
QLabel* listLabel(const std::string& text, double size, const QColor& colour, int width) {
    const QString full = QString::fromStdString(text);
    QLabel* label = Theme::label(full, size, colour);
    const QString cut = QFontMetrics(label->font()).elidedText(full, Qt::ElideRight, width);
    label->setText(cut);
    if (cut != full) label->setToolTip(full);
    return label;
}

QWidget* listSectionView(const ShortcutSection& section) {
    const bool tools = section.tools;
    auto* view = new QWidget;
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    QLabel* title = listLabel(section.title, 13.5, Theme::blue(), 300);
    title->setFont(Theme::font(13.5, QFont::DemiBold));
    stack->addWidget(title);
    if (tools) {
        // A plain label: it wraps onto as many lines as the text needs.
        auto* hint = new QLabel(ShortcutList::toolsHint);
        hint->setFont(Theme::font(12));
        Theme::tint(hint, Theme::dim());
        hint->setWordWrap(true);
        hint->setFixedWidth(290);
        // A wrapping label's height depends on its width, so the height for the fixed 290 is set
        // as the minimum to keep lines from being squeezed away. It has to come after the font,
        // which changes the wrapping.
        hint->setMinimumHeight(hint->heightForWidth(290));
        stack->addWidget(hint);
    }
    for (const ShortcutRow& row : section.rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        QLabel* keys = Theme::label(QString::fromStdString(row.keys), 12.5, Theme::text());
        // "Ctrl+Alt+Shift+K" is wider than its symbols would be.
        keys->setFixedWidth(tools ? 30 : 124);
        // Keys, gap and text take 30 + 6 + 262 = 298 pixels for tools and 124 + 6 + 200 = 330
        // otherwise, both within the 332 of a column.
        const int whatWidth = tools ? 262 : 200;
        QLabel* what = nullptr;
        if (tools) {
            // A group of tools is read whole: its names wrap onto more lines.
            what = new QLabel(QString::fromStdString(row.what));
            what->setTextFormat(Qt::PlainText);
            what->setFont(Theme::font(12.5));
            Theme::tint(what, Theme::dim());
            what->setWordWrap(true);
            what->setFixedWidth(whatWidth);
            what->setMinimumHeight(what->heightForWidth(whatWidth));
        } else {
            what = listLabel(row.what, 12.5, Theme::dim(), whatWidth);
            what->setMaximumWidth(whatWidth);
        }
        line->addWidget(keys, 0, Qt::AlignTop);
        line->addWidget(what, 0, Qt::AlignTop);
        line->addStretch();
        stack->addLayout(line);
    }
    return view;
}

} // namespace

std::vector<ShortcutSection> ShortcutListWindow::menuSections(const std::vector<MenuEntry>& bar) {
    std::vector<ShortcutSection> out;
    for (const MenuEntry& menu : bar) {
        if (menu.omitOnLinux || menu.kind != MenuEntry::Kind::submenu) continue;
        ShortcutSection section{menu.title, {}};
        // The path starts with the menu's own title, as the lookup in liveMenuRows expects.
        std::vector<std::string> titles{menu.title};
        liveMenuRows(menu.children, titles, "", section.rows);
        if (!section.rows.empty()) out.push_back(std::move(section));
    }
    return out;
}

ShortcutListWindow::ShortcutListWindow(std::vector<ShortcutSection> list) : sections(std::move(list)) {
    setWindowTitle("Keyboard Shortcuts");
    setAttribute(Qt::WA_DeleteOnClose);
    Theme::fill(this, Theme::bg());
    // Built from the member, since list has been moved from by now.
    words = ShortcutList::words(sections);

    auto* content = new QWidget;
    auto* columnsRow = new QHBoxLayout(content);
    columnsRow->setSpacing(18);
    columnsRow->setContentsMargins(26, 20, 16, 20);
    columnsRow->setAlignment(Qt::AlignTop);
    // Gives the column for the section at the same position. The values index the array below
    // unchecked, so they must stay within 0 to 2.
    const std::vector<int> placed = ShortcutList::columns(sections, 3);
    QVBoxLayout* columns[3];
    for (QVBoxLayout*& column : columns) {
        auto* holder = new QWidget;
        holder->setFixedWidth(332);
        column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(18);
        column->setAlignment(Qt::AlignTop);
        columnsRow->addWidget(holder, 0, Qt::AlignTop);
    }
    for (size_t i = 0; i < sections.size(); ++i) columns[placed[i]]->addWidget(listSectionView(sections[i]));
    for (QVBoxLayout* column : columns) column->addStretch();

    auto* scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    Theme::fill(scroll->viewport(), Theme::bg());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // Three columns of 332, two gaps of 18 and margins of 26 and 16 make a width of 1074. The
    // scroll bar's width is added because sideways scrolling is off and the bar would otherwise
    // take its room from the columns. A list taller than 720 scrolls.
    const QSize fitting = content->sizeHint();
    resize(fitting.width() + scroll->verticalScrollBar()->sizeHint().width(), std::min(fitting.height(), 720));
}

void ShortcutListWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShortcutListWindow::show(const PictureWindowModel* controller) {
    if (shown) {
        shown->close();
        // Deletion on close is deferred, so the pointer would still name the old window here.
        shown = nullptr;
    }
    std::vector<ShortcutSection> list;
    list.push_back(ShortcutList::tools(controller ? controller->tools() : std::vector<ToolPtr>{}));
    for (const ShortcutSection& section : ShortcutList::others()) list.push_back(section);
    for (ShortcutSection& section : menuSections(DesktopMenus::menuBar())) list.push_back(std::move(section));
    auto* window = new ShortcutListWindow(std::move(list));
    shown = window;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // The static show of this class hides the inherited one, so the base class is named.
    window->QWidget::show();
    window->raise();
    window->activateWindow();
}

} // namespace vintor
