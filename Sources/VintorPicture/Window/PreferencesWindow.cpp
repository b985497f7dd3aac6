/*
 * Builds the Settings dialog from a list of setting items and holds the user's edits until OK. The
 * constructor turns each item into a row through viewFor, which files the control or its pending
 * value under the item's id. On OK, apply walks the same list, finds each value by that id and
 * writes it, then tells the document controller that settings changed. OK, Cancel and a rejected
 * dialog all end in closed, which forgets the shared pointer, hides the window and schedules
 * deletion.
 */
#include "VintorPicture/Window/PreferencesWindow.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorRelease/ReleaseSettings.hpp"
#include "VintorRelease/UpdateFeed.hpp"
#include "VintorRelease/UpdateInstall.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vintor {

// Null while no window is open. It is set by show and cleared by closed or the destructor, each
// only if it still points at that same object.
PreferencesWindow* PreferencesWindow::shown = nullptr;

namespace {

// Joins several lambdas into one overload set for std::visit. A kind of SettingItem that none of
// them accepts fails to compile, so a new kind must be handled in both viewFor and apply.
template <class... F> struct Visit : F... { using F::operator()...; };
template <class... F> Visit(F...) -> Visit<F...>;


// A title 150 wide, then the control.
QWidget* titledRow(const QString& title, QWidget* control) {
    // Made without a parent: the layout it is added to takes it over, as this row's layout does
    // with the label and control.
    auto* view = new QWidget;
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* label = Theme::label(title, 12, Theme::text());
    label->setFixedWidth(150);
    layout->addWidget(label);
    layout->addWidget(control);
    // The stretch takes the spare width, keeping the control next to its title.
    layout->addStretch(1);
    return view;
}

// A package manager's copy is updated by the package manager, never by itself.
bool offersUpdateCheck() { return Updates::available(); }

QLabel* heading(const QString& title) {
    QLabel* label = Theme::label(title, 13, Theme::blue());
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* note(const QString& title) {
    QLabel* label = Theme::label(title, 11, Theme::dim());
    label->setWordWrap(true);
    // A wrapping label in a left-aligned row would shrink to a word a line.
    label->setFixedWidth(470);
    // Room for three lines at most: with a line spacing of 14 the limit is 14 * 3 + 2 = 44.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 3 + 2);
    return label;
}

} // namespace

PreferencesWindow::PreferencesWindow() {
    // Kept for the life of the window, since apply looks values up by the ids of these same items.
    items = SettingsList::items();
    autoCheck = ReleaseSettings::autoCheck();

    window = new QDialog;
    window->setWindowTitle("Settings");
    window->setModal(false);
    window->resize(520, 400);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(10);
    // A wider gap replaces the usual spacing; the layout adds that spacing once beside a spacer.
    auto gap = [column](int wanted) { column->addSpacing(wanted - column->spacing()); };

    for (size_t i = 0; i < items.size(); ++i) {
        // The first row needs no gap, as the top margin already sets it off. With a spacing of 10,
        // gap(16) adds a spacer of 6.
        if (i > 0 && std::holds_alternative<SettingItem::Heading>(items[i].kind)) gap(16);
        QWidget* view = viewFor(items[i]);
        // Hidden rows are recorded too, so itemViews keeps the same indexes as items.
        itemViews.push_back(view);
        column->addWidget(view, 0, Qt::AlignLeft);
        // A note about another desktop's file manager would mislead here.
        if (items[i].platformOnly) view->hide();
    }
    gap(18);

    updatesLabel = heading("Updates");
    // Ticking the box changes only the member; the stored setting waits for apply.
    autoCheckBox = check("Check for updates automatically", autoCheck, [this](bool on) { autoCheck = on; });
    updatesRow = titledRow("", autoCheckBox);
    column->addWidget(updatesLabel);
    column->addWidget(updatesRow, 0, Qt::AlignLeft);
    if (!offersUpdateCheck()) {
        updatesRow->hide();
        packageNote = note(Updates::fromPackageManager);
        column->addWidget(packageNote, 0, Qt::AlignLeft);
    }
    gap(18);

    cancelButton = new QPushButton("Cancel");
    okButton = new QPushButton("OK");
    okButton->setDefault(true);
    // Push buttons in a dialog are auto-default, and one with the focus would take Return from OK;
    // this keeps Return on OK.
    cancelButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &PreferencesWindow::okClicked);
    connect(cancelButton, &QPushButton::clicked, this, &PreferencesWindow::cancelClicked);
    auto* buttons = new QWidget;
    buttons->setFixedWidth(470);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch(1);
    buttonRow->addWidget(cancelButton);
    buttonRow->addWidget(okButton);
    column->addWidget(buttons);

    setDarkContent(window, content);
    // Done after the content is in place, so that the rows count towards the size.
    window->adjustSize();

    // Escape and the close box both reject the dialog.
    connect(window, &QDialog::rejected, this, &PreferencesWindow::windowWillClose);
}

// Deleting the dialog deletes its child widgets too, so the pointers kept to them end here.
PreferencesWindow::~PreferencesWindow() {
    if (shown == this) shown = nullptr;
    delete window;
}

QWidget* PreferencesWindow::viewFor(const SettingItem& item) {
    const QString title = qtext(item.title);
    return std::visit(
        Visit{
            [&](const SettingItem::Slider& s) -> QWidget* {
                // The field keeps the formatter after this call returns, so the lambda holds its
                // own copy instead of a reference to s.
                auto format = s.format;
                auto* field = new SliderField("", s.read(), s.min, s.max, s.log, 200, 0,
                                              [format](double v) { return qtext(format(v)); });
                // A slider has no entry in chosen: its field holds the pending value, and apply
                // reads it from there.
                sliders[item.id] = field;
                return titledRow(title, field);
            },
            [&](const SettingItem::Choice& c) -> QWidget* {
                // Copied because the callback outlives this call and needs the id each time the
                // choice changes.
                const std::string key = item.id;
                chosen[key] = c.read();
                std::vector<QString> options;
                for (const auto& o : c.options) options.push_back(qtext(o));
                auto* control = choice(options, int(chosen[key]), [this, key](int index) { chosen[key] = index; });
                controls[key] = control;
                return titledRow(title, control);
            },
            [&](const SettingItem::Check& c) -> QWidget* {
                const std::string key = item.id;
                // Checks share the chosen map with choices, so an id must not be used by both.
                chosen[key] = c.read() ? 1 : 0;
                auto* box = check(qtext(c.label), chosen[key] == 1, [this, key](bool on) { chosen[key] = on ? 1 : 0; });
                controls[key] = box;
                return titledRow(title, box);
            },
            [&](const SettingItem::Heading&) -> QWidget* { return heading(title); },
            [&](const SettingItem::Note&) -> QWidget* { return note(title); },
        },
        item.kind);
}

void PreferencesWindow::show() {
    // A window already open is reused with its pending edits intact.
    if (!shown) shown = new PreferencesWindow;
    QDialog* w = shown->window;
    w->show();
    w->raise();
    w->activateWindow();
}

void PreferencesWindow::apply() {
    for (const SettingItem& item : items) {
        std::visit(Visit{
                       [&](const SettingItem::Slider& s) {
                           // Rows are written whether or not the user changed them, hidden ones
                           // included. An id without a control is skipped.
                           if (auto it = sliders.find(item.id); it != sliders.end()) s.write(it->second->current());
                       },
                       [&](const SettingItem::Choice& c) {
                           if (auto it = chosen.find(item.id); it != chosen.end()) c.write(it->second);
                       },
                       [&](const SettingItem::Check& c) {
                           if (auto it = chosen.find(item.id); it != chosen.end()) c.write(it->second == 1);
                       },
                       [](const SettingItem::Heading&) {},
                       [](const SettingItem::Note&) {},
                   },
                   item.kind);
    }
    // The same test that hides the box in the constructor, so a choice that was never offered is
    // not stored.
    if (offersUpdateCheck()) ReleaseSettings::setAutoCheck(autoCheck);

    // Comes last, so that the open pictures are updated from the complete set of new values.
    PictureDocumentController::shared().settingsChanged();
}

void PreferencesWindow::okClicked() {
    // Must come before closed, which begins taking down the window whose controls hold the values.
    apply();
    closed();
}

void PreferencesWindow::cancelClicked() { closed(); }

void PreferencesWindow::windowWillClose() { closed(); }

void PreferencesWindow::closed() {
    // Cleared now, not at the deletion, so a call to show in between makes a new window instead of
    // raising this one.
    if (shown == this) shown = nullptr;
    // Hiding rejects nothing more: the window only goes away once.
    disconnect(window, &QDialog::rejected, this, &PreferencesWindow::windowWillClose);
    window->hide();
    // Deletion waits for the event loop because this runs inside a signal from the dialog or one
    // of its buttons, which the destructor deletes.
    deleteLater();
}

} // namespace vintor
