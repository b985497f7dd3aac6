// The desktop's History, Layers and Channels tabs and the Blend If bar over
// the shared logic they show: the History rows and footer, snapshots named
// through the name prompt, the bar's sliders against the shared slider
// maths, the filter bar over the shared filter, the Channels rows, clicks,
// eye and buttons, and the Save and Load Selection dialogs.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Dialogs/BlendIfBar.hpp"
#include "VintorPicture/Dialogs/ChannelDialogs.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/ChannelsTab.hpp"
#include "VintorPicture/Panels/HistoryTab.hpp"
#include "VintorPicture/Panels/LayersFilterBar.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/BlendIf.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/LayersFilter.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Snapshots/HistoryPanelData.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide199Parts {

// The prepared answers live in the dialogs' hooks; these put them back on
// every way out.
struct HooksBack {
    // Several answers set below capture locals by reference, so a hook still set after
    // desktopSide199 returns would write into dead stack variables the next time such a dialog
    // asked.
    ~HooksBack() {
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        UIAnswers::prepared<SaveSelectionDialog::Prepare>() = nullptr;
        UIAnswers::prepared<LoadSelectionDialog::Prepare>() = nullptr;
    }
};

// A mouse event for the bar at a point of its own, delivered straight to it.
void barEvent(QWidget& bar, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers) {
    // Qt's convention for mouse events: a move names no button of its own but lists the ones held,
    // while a release names its button and no longer lists it among those held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, bar.mapToGlobal(at), button, buttons, modifiers);
    // sendEvent runs the handler before it returns, so the event can live on the stack and the
    // caller can read the bar's state on the very next line.
    QCoreApplication::sendEvent(&bar, &event);
}

// The box's entries in order; a null box gives an empty list, which then fails the comparison it
// is used in instead of crashing.
std::vector<std::string> itemsOf(const QComboBox* box) {
    std::vector<std::string> out;
    if (box)
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
}

// Whether a label of the prompt reads the title.
bool labelReads(QDialog* dialog, const QString& title) {
    // The whole text must match, and the prompt has to be open, so this is called from inside a
    // prepared answer, while the form's dialog exists.
    const std::vector<QLabel*> labels = viewsOf<QLabel>(dialog);
    return std::any_of(labels.begin(), labels.end(), [&title](const QLabel* label) { return label->text() == title; });
}

// A Channels tab row's texts that are not empty: its name, then its key.
std::vector<std::string> rowTexts(const QWidget* row) {
    // The thumbnail's label carries a picture and no text, so it drops out here. A row whose key
    // text is empty yields one entry, not two.
    std::vector<std::string> out;
    for (const QLabel* label : row->findChildren<QLabel*>())
        if (!label->text().isEmpty()) out.push_back(label->text().toStdString());
    return out;
}

// Qt keeps the "[*]" marker for unsaved changes in the string windowTitle returns, so it is cut
// before comparing with a plain name. The title is taken by value because remove edits it in
// place.
std::string withoutPlaceholder(QString title) { return title.remove(QStringLiteral("[*]")).toStdString(); }

} // namespace desktopSide199Parts

// The parts share one window and run in a fixed order, each leaning on what the one before left.
// The History part ends on the newest step. The filter part ends with the filter cleared. The
// Channels part leaves one alpha channel, "Mine", covering x 20 to 80 and y 20 to 60, which the
// Save and Load Selection part then lists, adds to and loads. Each part gathers its results into
// booleans and makes one check, whose message prints them in order, so a failure shows which step
// broke.
void desktopSide199(CheckDriver& driver) {
    using namespace desktopSide199Parts;
    section("The History, Layers and Channels tabs and Blend If's bar on this desktop over the shared code (1.99)");
    HooksBack hooksBack;

    Bitmap32 white(400, 300);
    white.fill(0xFFFFFFFFu);
    const CheckWindow window = driver.show(SharedChecks::oneLayer197("Tabs 199", white));
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets views = QtCheckDriver::widgets(window);
    LayersPanel* panel = views.layersPanel;
    // The pointers tested here are used further down without another test. The model comes first
    // because the later conditions read through it; the early return closes the window only if
    // there is a model.
    if (!c || !panel || !panel->historyList() || !panel->channelsView || !panel->filterRow || !c->historyHost ||
        !c->channelHost) {
        check(false, "a picture for the tabs opens");
        if (c) driver.close(window);
        return;
    }
    if (views.window) {
        bringToFront(views.window);
        views.window->activateWindow();
    }
    // These references point into the window's own model and panel, so nothing may use them, or
    // the lambdas that capture them, once the window is closed at the end.
    Document& doc = c->doc();
    const History& history = doc.history();
    HistoryList& historyRows = *panel->historyList();
    // The names are copied out, so a list taken before an action can still be compared after it.
    const auto snapshotNames = [&history] {
        std::vector<std::string> out;
        for (const SnapshotPtr& snap : history.snapshots()) out.push_back(snap->name);
        return out;
    };
    const auto select = [&](RectI r, const std::string& title) {
        c->setSelection(Select::rect(doc.width(), doc.height(), r), title);
    };
    const auto deselect = [&] { c->setSelection(nullptr, "Deselect"); };
    // -1 means there is no selection at all, which keeps that case apart from 0, a selection that
    // leaves the pixel out.
    const auto coverage = [&doc](int64_t x, int64_t y) -> int64_t {
        return doc.selection ? int64_t(doc.selection->at(x, y)) : -1;
    };
    // The low byte of the channel's pixel, from 0 to 255, or -1 when the channel or its pixels are
    // missing, so a missing channel cannot pass for a black one.
    const auto grey = [&doc](size_t index, int64_t x, int64_t y) -> int64_t {
        if (index >= doc.channels.size() || !doc.channels[index] || !doc.channels[index]->pixels) return -1;
        return int64_t(doc.channels[index]->pixels->get(x, y) & 0xFFu);
    };
    const auto alphaNames = [&doc] {
        std::vector<std::string> out;
        for (const AlphaChannelPtr& channel : doc.channels) out.push_back(channel->name);
        return out;
    };

    // 2. The History tab.
    {
        // The segments are numbered 0 for Layers, 1 for Channels and 2 for History.
        driver.selectLayersSegment(window, 2);
        // The pixels are written directly, not through a command, so the redraw and the history
        // step have to be asked for by hand in the lines that follow.
        if (const auto raster = as<RasterLayer>(doc.active)) raster->pixels->fill(RectI{0, 0, 400, 300}, 0xFFE5484Du);
        doc.invalidateAll();
        c->commit("Fill Red");
        // The flag stands for Alt on the camera button: false takes the snapshot without asking,
        // true further down brings up the name prompt.
        driver.newSnapshot(window, false, std::nullopt);
        // The list is brought up to date before its rows and its picked row are read.
        historyRows.reload();

        const QModelIndexList picked = historyRows.selectionModel() ? historyRows.selectionModel()->selectedRows() : QModelIndexList();
        const int64_t selectedRow = picked.isEmpty() ? -1 : picked.front().row();
        // The fixed count of 5 is there because two lists that were both empty or both short would
        // still be equal. A selectedRow of -1, for nothing picked, has to differ from the shared
        // row.
        const bool rows = historyRows.rows == HistoryPanelData::rows(history) && historyRows.rows.size() == 5 &&
                          selectedRow == HistoryPanelData::shownRow(history);

        std::vector<std::string> tips, sharedTips;
        // A missing button adds an empty tip, so the others keep their places and the comparison
        // covers order and number as well as wording.
        for (const QToolButton* button : panel->historyButtons)
            tips.push_back(button ? button->toolTip().toStdString() : std::string());
        for (const HistoryButton& button : HistoryPanelData::buttons()) sharedTips.push_back(button.tip);
        const bool footer = tips == sharedTips;

        // Selecting through the selection model stands in for the click. Row 1 is the row of
        // snapshot 1, which the double click below checks before using it.
        if (QAbstractItemModel* rowModel = historyRows.model(); rowModel && historyRows.selectionModel() && rowModel->rowCount() > 1)
            historyRows.selectionModel()->select(rowModel->index(1, 0), QItemSelectionModel::ClearAndSelect);
        const bool clickShows = wait(0.05, [&] { return history.shownSnapshot() == 1; });

        bool renameTitle = false;
        // The answer has to be in place before the double click, since the prompt calls it instead
        // of waiting for a user. The title is read inside it because the dialog exists only then.
        UIAnswers::prepared<TextDialog::Prepare>() = [&renameTitle](TextDialog::Form& form) {
            renameTitle = labelReads(form.dialog, "Rename Snapshot");
            form.field->setText("By dialog");
            form.ok();
        };
        // The list's double click on snapshot 1's row asks for the name.
        if (historyRows.rows.size() > 1 && historyRows.rows[1] == HistoryRow::snapshot(1)) historyRows.doubleClicked(1);
        // This wait only gives the rename time to arrive; its result is dropped, and the names are
        // compared again below together with the prompt's title.
        wait(0.2, [&] { return snapshotNames() == std::vector<std::string>{"Tabs 199", "By dialog"}; });
        const bool renamed =
            renameTitle && snapshotNames() == std::vector<std::string>{"Tabs 199", "By dialog"};

        // Replaces the rename answer, so the prompt for the new snapshot gets its own name.
        UIAnswers::prepared<TextDialog::Prepare>() = [](TextDialog::Form& form) {
            form.field->setText("Asked");
            form.ok();
        };
        driver.newSnapshot(window, true, std::nullopt);
        const std::vector<std::string> askedNames{"Tabs 199", "By dialog", "Asked"};
        const bool asked = wait(0.2, [&] { return snapshotNames() == askedNames; });
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;

        // Stays false if no document opens, so a failed command is reported by the check.
        bool newDocument = false;
        const CheckWindow made = driver.newDocumentFromState(window);
        if (PictureDocument* madeDoc = QtCheckDriver::document(made)) {
            const PictureWindow* madeWindow = QtCheckDriver::widgets(made).window;
            // The expected name is "By dialog" and not "Asked": taking the third snapshot did not
            // change which one is shown, and that is still snapshot 1. The title, the display name
            // and the document's own name must all agree.
            newDocument = madeWindow && withoutPlaceholder(madeWindow->windowTitle()) == "By dialog" &&
                          madeDoc->displayName == "By dialog" && madeDoc->doc && madeDoc->doc->name == "By dialog";
            driver.close(made);
            // The closed window has to be gone before the first one is brought forward again, as
            // the new document had opened in front of it.
            wait(5, [&made] { return made.expired(); });
        }
        if (PictureWindow* own = QtCheckDriver::widgets(window).window) {
            bringToFront(own);
            own->activateWindow();
        }
        check(rows && footer && clickShows && renamed && asked && newDocument,
              "the History tab lists the shared rows (the step shown picked) under the shared footer; a click on a "
              "snapshot's row shows it; a double click renames it through this desktop's dialog; the camera with Alt "
              "asks the name; New Document from the state shown opens a window titled after the snapshot (" +
                  list(std::vector<bool>{rows, footer, clickShows, renamed, asked, newDocument}) + ")");
        // Leaves the shown snapshot for the last step, so the later parts build on the newest
        // state. The size is cast before 1 is taken off, and the empty list is skipped because it
        // would give -1.
        if (!history.stateList().empty()) QtCheckDriver::goToHistory(window, int64_t(history.stateList().size()) - 1);
    }

    // 3. The Blend If bar, in a window of its own that is never shown.
    {
        QWidget holder(nullptr, Qt::FramelessWindowHint);
        holder.resize(340, 50);
        // The holder owns the bar as its parent. Deleting the bar by hand at the end of the block
        // is fine too, as Qt then takes it off the holder's list of children.
        auto* bar = new BlendIfBar(&holder);
        bar->setGeometry(0, 0, 340, 50);
        // Both pairs start joined: the black halves at 10, the white ones at 200.
        bar->points = BlendIfSliders{10, 10, 200, 200};
        int changes = 0;
        bar->changed = [&changes] { ++changes; };
        const BlendIfSliders start{10, 10, 200, 200};

        // The bar has 8 pixels of margin at each end and 324 pixels for the values 0 to 255, so
        // value 10 lies at 8 + 10 * 324 / 255 = 20.71. This press is 3 pixels to the right of it,
        // and with Alt it takes the right black half, drag 2.
        barEvent(*bar, QEvent::MouseButtonPress, {23.705882352941174, 25}, Qt::AltModifier);
        const bool half = bar->drag == 2 && start.press(23.705882352941174, 340, true) == 2;

        // 8 + 60 * 324 / 255 = 84.24, so the move ends on value 60 exactly. Only the right half
        // follows, which gives 10 / 60.
        barEvent(*bar, QEvent::MouseMove, {84.23529411764706, 25}, Qt::NoModifier);
        barEvent(*bar, QEvent::MouseButtonRelease, {84.23529411764706, 25}, Qt::NoModifier);
        // One change is expected for the press, move and release together, so the press and the
        // release must not report one.
        const bool moved = bar->points == BlendIfSliders{10, 60, 200, 200} && changes == 1 &&
                           bar->points.leftText() == "10 / 60";

        // x = 170 is about 86 pixels from the black half at 60 and 92 from the white slider at
        // 200, too far to take either, so drag stays -1.
        barEvent(*bar, QEvent::MouseButtonPress, {170, 25}, Qt::NoModifier);
        const bool far = bar->drag == -1;

        // Value 200 lies at 8 + 200 * 324 / 255 = 262.12, so this press is 5 pixels to its left
        // and still takes the joined white slider, drag 3.
        barEvent(*bar, QEvent::MouseButtonPress, {257.11764705882354, 25}, Qt::NoModifier);
        const bool whiteSlider = bar->drag == 3;
        // The release comes at x = 0, far from the slider, without a move before it. The count of
        // 3 changes below also shows that this release reports nothing.
        barEvent(*bar, QEvent::MouseButtonRelease, {0, 25}, Qt::NoModifier);

        // The split black slider joined again by dragging its left half onto the right one, then the joined
        // slider dragged to 50: each step of a drag tells the dialog.
        const double at10 = BlendIfSliders::position(10, 340), at60 = BlendIfSliders::position(60, 340);
        barEvent(*bar, QEvent::MouseButtonPress, {at10, 25}, Qt::NoModifier);
        barEvent(*bar, QEvent::MouseMove, {at60, 25}, Qt::NoModifier);
        barEvent(*bar, QEvent::MouseButtonRelease, {at60, 25}, Qt::NoModifier);
        const bool joined = bar->points.b0 == 60 && bar->points.b1 == 60;
        barEvent(*bar, QEvent::MouseButtonPress, {at60, 25}, Qt::NoModifier);
        // With both halves at 60 and no Alt, the press takes the pair as one, drag 0, and the move
        // to 50 carries b0 and b1 together.
        const bool wholeBlack = bar->drag == 0;
        barEvent(*bar, QEvent::MouseMove, {BlendIfSliders::position(50, 340), 25}, Qt::NoModifier);
        barEvent(*bar, QEvent::MouseButtonRelease, {BlendIfSliders::position(50, 340), 25}, Qt::NoModifier);
        // The three changes are one for each move so far: to 60 with Alt, the join at 60, and the
        // joined slider to 50. Each release sets drag back to -1.
        const bool tells =
            joined && wholeBlack && bar->points.b0 == 50 && bar->points.b1 == 50 && changes == 3 && bar->drag == -1;

        // The right end of the track is 324 + 8 = 332 for a width of 340, and that pixel must read
        // as 255.
        const int w = bar->width();
        const bool mapping =
            bar->toolTip() ==
                "Drag the black or white slider; Alt-drag one to split it, so the layer fades in between the halves" &&
            std::max(w - 16, 1) + 8 == 332 && BlendIfSliders::v(332, w) == 255 && w - 16 >= 1 && w - 16 == 324;
        delete bar;
        check(half && moved && far && whiteSlider && tells && mapping,
              "Blend If's bar takes the shared sliders' slider under the mouse (Alt splits it), moves it as the "
              "shared maths says and tells the dialog; a press far from all takes none; its tip and mapping are the "
              "shared ones (" +
                  list(std::vector<bool>{half, moved, far, whiteSlider, tells, mapping}) + ")");
    }

    // 4. The Layers panel's filter bar.
    {
        driver.selectLayersSegment(window, 0);
        LayersFilterBar& bar = *panel->filterRow;
        // A reference to the bar's own filter, so setting it here and reading it after a click
        // look at the same state.
        LayersFilter& filter = bar.filter;

        // The filter and its widgets are set side by side, and the panel is reloaded by hand,
        // because setting a widget from code does not count as a user's click. The criterion goes
        // in before filterControlsBuild, which makes the controls that belong to it.
        filter.by = 1;
        bar.filterByPopup->setCurrentIndex(1);
        filter.name = "zz";
        bar.filterControlsBuild();
        filter.on = true;
        bar.filterSwitch->setChecked(true);
        panel->reload();
        // No layer name contains "zz", so the list must be empty and the message shown. isHidden
        // looks at the label's own state, so it does not depend on whether the widgets around it
        // are visible.
        const bool byName = filter.by == 1 && filter.name == "zz" && filter.on && panel->filtering() &&
                            panel->rows.empty() && panel->noMatch && !panel->noMatch->isHidden();

        const QLineEdit* field = nullptr;
        for (QWidget* control : bar.criterionControls())
            if (!field) field = qobject_cast<QLineEdit*>(control);
        const bool words = bar.filterByPopup->toolTip() == "What to show layers by" &&
                           bar.filterSwitch->toolTip() == "Filtering on or off" && panel->noMatch &&
                           panel->noMatch->text() == "No layers match the filter." && field &&
                           field->toolTip() == "Show layers whose name has these letters";

        filter.by = 0;
        bar.filterByPopup->setCurrentIndex(0);
        // Only the third kind, text, is let through. The picture has a single raster layer, so the
        // list must be empty until the first kind is turned on below.
        filter.kinds = {false, false, true, false, false};
        bar.filterControlsBuild();
        filter.on = true;
        bar.filterSwitch->setChecked(true);
        panel->reload();
        std::vector<std::string> kindTips, expectedTips;
        std::vector<QToolButton*> kindButtons;
        for (QWidget* control : bar.criterionControls())
            if (auto* button = qobject_cast<QToolButton*>(control)) {
                kindButtons.push_back(button);
                kindTips.push_back(button->toolTip().toStdString());
            }
        // The expected tip is built from the shared title in lower case. The title's length is
        // passed along with its data, so the conversion does not look for a closing null.
        for (const auto& [symbol, title] : LayersFilter::kindIcons)
            expectedTips.push_back("Show " + QString::fromUtf8(title.data(), qsizetype(title.size())).toLower().toStdString());
        const std::array<bool, 5> textOnly{false, false, true, false, false};
        const bool byKind = kindTips == expectedTips && filter.kinds == textOnly && panel->rows.empty();

        if (!kindButtons.empty()) {
            QToolButton* first = kindButtons.front();
            // A click turns it on and runs its action, as the user's would.
            first->setChecked(false);
            first->click();
        }
        // The panel's rows are compared with what the shared filter lists for the same document. A
        // row without a layer counts as an empty name, which keeps both lists in step.
        std::vector<std::string> shownNames, sharedNames;
        for (const LayersPanel::Row& row : panel->rows) shownNames.push_back(row.layer ? row.layer->name : "");
        for (const Document::WalkEntry& row : filter.rows(doc)) sharedNames.push_back(row.layer ? row.layer->name : "");
        const bool toggle = filter.kinds[0] && shownNames == sharedNames && panel->rows.size() == 1;

        // A click flips the switch, so it has to be on first for the click to turn filtering off.
        // The kind chosen before must survive that; clearFilter is what resets it.
        if (!bar.filterSwitch->isChecked()) bar.filterSwitch->setChecked(true);
        bar.filterSwitch->click();
        const bool switched = !filter.on && !panel->filtering() && filter.kinds[0] && panel->rows.size() == 1;

        bar.clearFilter();
        const bool cleared = !filter.on && filter.by == 0 && filter.kinds == std::array<bool, 5>{} &&
                             filter.name.empty() && panel->rows.size() == doc.walk(true).size();
        check(byName && words && byKind && toggle && switched && cleared,
              "the Layers panel's filter bar sets the shared filter (by Name, by Kind, a kind's toggle, the switch, "
              "cleared) and lists its rows; its tips and words are the shared ones (" +
                  list(std::vector<bool>{byName, words, byKind, toggle, switched, cleared}) + ")");
    }

    // 5. The Channels tab.
    {
        driver.selectLayersSegment(window, 1);
        ChannelsView& channels = *panel->channelsView;
        select({20, 20, 60, 40}, "Rectangular Marquee");
        // Row -1 asks for a new channel and the empty name leaves the naming to the command. With
        // this channel the tab should reach 5 rows.
        c->channelHost->saveSelectionToChannel(-1, SelectMode::new_, std::nullopt);
        wait(0.1, [&] { return channels.rowIds().size() == 5; });
        // Looks the row up by its id each time, so no pointer is kept across an action that may
        // rebuild the rows. Null when the row is not there.
        const auto rowView = [&channels](int64_t id) -> ChannelRowView* {
            for (ChannelRowView* r : channels.rowViews())
                if (r->row == id) return r;
            return nullptr;
        };

        const std::vector<ChannelRow> shared = c->channelRows();
        const std::vector<ChannelRowView*> shownRows = channels.rowViews();
        std::vector<int64_t> sharedIds;
        for (const ChannelRow& r : shared) sharedIds.push_back(r.row);
        // The sizes are compared first, so the loop can index both lists, and it stops at the
        // first row that differs.
        bool rows = channels.rowIds() == sharedIds && shownRows.size() == shared.size();
        for (size_t i = 0; rows && i < shownRows.size(); ++i)
            rows = rowTexts(shownRows[i]) == std::vector<std::string>{shared[i].name, shared[i].keys};

        // The first label without text is taken as the thumbnail. Only sizes are compared: a
        // missing picture counts as 0 x 0 on both sides, so a row without a shared thumbnail
        // passes if it shows none.
        bool thumbs = !shownRows.empty();
        for (size_t i = 0; i < shownRows.size(); ++i) {
            const QList<QLabel*> labels = shownRows[i]->findChildren<QLabel*>();
            const QLabel* image = nullptr;
            for (const QLabel* label : labels)
                if (!image && label->text().isEmpty()) image = label;
            if (!image || i >= shared.size()) {
                thumbs = false;
                continue;
            }
            const QPixmap pixmap = image->pixmap();
            const int64_t w = pixmap.isNull() ? 0 : pixmap.width(), h = pixmap.isNull() ? 0 : pixmap.height();
            const int64_t sw = shared[i].thumb ? shared[i].thumb->w : 0, sh = shared[i].thumb ? shared[i].thumb->h : 0;
            if (w != sw || h != sh) {
                thumbs = false;
                note("      row " + value(shownRows[i]->row) + " thumbnail shown " + value(w) + " x " + value(h) +
                     ", shared " + value(sw) + " x " + value(sh));
            }
        }

        std::vector<std::string> barTips, sharedTips;
        for (const QToolButton* button : channels.bar) barTips.push_back(button ? button->toolTip().toStdString() : "");
        for (const ChannelButton& button : ChannelsPanelData::buttons()) sharedTips.push_back(button.tip);
        const bool buttons = barTips == sharedTips;

        // A row that is not found is not pressed, and the checks after it then fail on the
        // unchanged state.
        const auto pressRow = [&](int64_t id, uint64_t flags) {
            if (ChannelRowView* r = rowView(id)) press(r, {60, 10}, flags);
        };
        pressRow(0, 0);
        // colourChannels holds a bit for each colour row: 1 after picking row 0, and 1 | 2 = 3
        // once Shift adds row 1.
        const bool clickPicks = doc.colourChannels == 1 && c->pickedRow() == 0;

        pressRow(1, KeyCombo::shiftFlag);
        const bool shiftAdds = doc.colourChannels == 3;
        pressRow(100, 0);
        // The selection is dropped first so that what is measured next can come only from the
        // Ctrl-click: without a load, coverage would return -1.
        deselect();

        pressRow(10, KeyCombo::commandFlag);
        // (40, 30) lies inside the saved rectangle, x 20 to 80 and y 20 to 60, and (5, 5) outside
        // it.
        const bool ctrlLoads = doc.selection && coverage(40, 30) == 255 && coverage(5, 5) == 0 &&
                               history.undoTitle() == "Load Selection";

        bool renameTitle = false;
        UIAnswers::prepared<TextDialog::Prepare>() = [&renameTitle](TextDialog::Form& form) {
            renameTitle = labelReads(form.dialog, "Channel Name");
            form.field->setText("Mine");
            form.ok();
        };
        if (ChannelRowView* r = rowView(10)) {
            const QPointF middle = QRectF(r->rect()).center();
            QMouseEvent twice(QEvent::MouseButtonDblClick, middle, r->mapToGlobal(middle), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            // The double click is sent alone, without the press and release that come before it
            // from a real mouse, so the row's pick by a single click plays no part.
            QCoreApplication::sendEvent(r, &twice);
        }
        wait(0.2, [&] { return alphaNames() == std::vector<std::string>{"Mine"}; });
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        const bool renamed = renameTitle && alphaNames() == std::vector<std::string>{"Mine"} &&
                             history.undoTitle() == "Channel Options";

        if (ChannelRowView* r = rowView(10); r && r->eye) r->eye->click();
        const ChannelRowView* again = rowView(10);
        // Alpha rows are numbered from 10, so row 10 is alpha 0 in viewAlphas and a second alpha
        // gets row 11. The row is fetched again after the click to read the tip the eye has now.
        const bool eye = c->viewAlphas == std::set<int64_t>{0} && c->alphaOverlay() != nullptr && again &&
                         again->eye && again->eye->toolTip() == "Hide this channel";
        // Turns the overlay off again, so the New Channel step starts with no alpha shown over the
        // picture.
        c->channelHost->toggleChannelEye(10);

        if (channels.bar.size() > 2 && channels.bar[2]) channels.bar[2]->click();
        const std::vector<int64_t> idsAfter = channels.rowIds();
        const bool newChannel = alphaNames() == std::vector<std::string>{"Mine", "Alpha 1"} &&
                                history.undoTitle() == "New Channel" && !idsAfter.empty() && idsAfter.back() == 11;
        // Takes "Alpha 1" away again: the next part expects "Mine" to be the only channel in the
        // dialogs' lists.
        QtCheckDriver::undoStep(window);
        c->channelHost->channelShortcut(2);
        check(rows && thumbs && buttons && clickPicks && shiftAdds && ctrlLoads && renamed && eye && newChannel,
              "the Channels tab lists the shared rows (names, shortcuts, thumbnails) over the shared buttons; a click "
              "picks a row, Shift-click adds a colour, Ctrl-click loads it as a selection, a double click renames it "
              "through this desktop's dialog; an eye shows it over the picture; New Channel by its button (" +
                  list(std::vector<bool>{rows, thumbs, buttons, clickPicks, shiftAdds, ctrlLoads, renamed, eye, newChannel}) + ")");
    }

    // 6. Save Selection and Load Selection.
    {
        std::vector<std::string> channelItems, sourceItems;

        select({150, 20, 40, 40}, "Rectangular Marquee");
        UIAnswers::prepared<SaveSelectionDialog::Prepare>() = [&channelItems](SaveSelectionDialog::Form& form) {
            // The order of the popups matters: the channel comes first, the operation second.
            const std::vector<QComboBox*> popups = viewsOf<QComboBox>(form.dialog);
            channelItems = popups.empty() ? std::vector<std::string>() : itemsOf(popups[0]);
            if (popups.size() == 2) {
                // Choosing the channel runs its action, which offers the operation.
                popups[0]->setCurrentIndex(1);
                popups[1]->setCurrentIndex(1);
            }
            form.ok();
        };
        driver.perform(window, Cmd::saveSelectionDialog);
        UIAnswers::prepared<SaveSelectionDialog::Prepare>() = nullptr;
        // The new rectangle covers x 150 to 190 and the channel already held x 20 to 80. Both
        // points being 255, with still one channel, shows that the second operation added to
        // "Mine" and neither replaced it nor made another.
        const bool saved = channelItems == std::vector<std::string>{"New", "Mine"} && doc.channels.size() == 1 &&
                           grey(0, 160, 30) == 255 && grey(0, 40, 30) == 255 &&
                           history.undoTitle() == "Save Selection";

        // With no selection there is nothing to combine with, so the Load dialog must show the
        // source popup alone.
        deselect();
        int64_t popupCount = 0;
        UIAnswers::prepared<LoadSelectionDialog::Prepare>() = [&](LoadSelectionDialog::Form& form) {
            const std::vector<QComboBox*> popups = viewsOf<QComboBox>(form.dialog);
            popupCount = int64_t(popups.size());
            sourceItems = popups.empty() ? std::vector<std::string>() : itemsOf(popups[0]);
            for (QCheckBox* box : viewsOf<QCheckBox>(form.dialog))
                if (box->text() == "Invert") {
                    box->setChecked(true);
                    break;
                }
            form.ok();
        };
        driver.perform(window, Cmd::loadSelectionDialog);
        // The source is left at its first entry, "Mine". Inverted, it selects (5, 5) and leaves
        // out both saved rectangles, at (40, 30) and (160, 30).
        const bool loadBare = popupCount == 1 &&
                              sourceItems == std::vector<std::string>{"Mine", "Layer 1 Transparency"} &&
                              coverage(5, 5) == 255 && coverage(40, 30) == 0 && coverage(160, 30) == 0;

        select({0, 0, 400, 300}, "Select All");
        int64_t overCount = 0;
        UIAnswers::prepared<LoadSelectionDialog::Prepare>() = [&overCount](LoadSelectionDialog::Form& form) {
            const std::vector<QComboBox*> popups = viewsOf<QComboBox>(form.dialog);
            overCount = int64_t(popups.size());
            // The third operation takes the channel away from the selection: from the whole
            // picture, both rectangles go to 0 and (5, 5) stays 255. Intersecting would give the
            // opposite at all three points.
            if (popups.size() == 2) popups[1]->setCurrentIndex(2);
            form.ok();
        };
        driver.perform(window, Cmd::loadSelectionDialog);
        const bool loadOver = overCount == 2 && coverage(40, 30) == 0 && coverage(160, 30) == 0 && coverage(5, 5) == 255;

        // Counted before the two cancelled dialogs. The selection from the load above must also
        // still be there, which the 255 at (5, 5) shows.
        const size_t states = history.stateList().size(), alphas = doc.channels.size();
        UIAnswers::prepared<SaveSelectionDialog::Prepare>() = [](SaveSelectionDialog::Form& form) { form.cancel(); };
        driver.perform(window, Cmd::saveSelectionDialog);
        UIAnswers::prepared<LoadSelectionDialog::Prepare>() = [](LoadSelectionDialog::Form& form) { form.cancel(); };
        driver.perform(window, Cmd::loadSelectionDialog);
        UIAnswers::prepared<SaveSelectionDialog::Prepare>() = nullptr;
        UIAnswers::prepared<LoadSelectionDialog::Prepare>() = nullptr;
        const bool cancelled =
            history.stateList().size() == states && doc.channels.size() == alphas && coverage(5, 5) == 255;
        check(saved && loadBare && loadOver && cancelled,
              "Save Selection and Load Selection ask in this desktop's own dialogs (the channel and the operation; "
              "the source, Invert, and the operation only with a selection there) and the shared commands do what "
              "they say; Cancel leaves everything (" +
                  list(std::vector<bool>{saved, loadBare, loadOver, cancelled}) + ", " + list(channelItems) + ", " +
                  list(sourceItems) + ")");
    }

    // 7. Put everything back.
    deselect();
    driver.selectTool(window, Tools::move);
    driver.selectLayersSegment(window, 0);
    driver.close(window);
    // Waits for the window to be really gone, so that whatever runs next does not start beside it.
    wait(5, [&window] { return window.expired(); });
}

} // namespace vintor::SelfTest
