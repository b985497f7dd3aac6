// This desktop's Timeline panel and Save for Web over the shared timeline and
// Save for Web code: the version order, Window > Timeline and the empty card,
// the cards, buttons, looping, frame number and panel menu against the shared
// ones, the card's commands, Play, the Tween dialog, and Save for Web's
// dialog, its run, its save panel and a failed write said over the window.

#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Dialogs/SaveForWebDialog.hpp"
#include "VintorPicture/Dialogs/TweenDialog.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Actions/ActionNumbers.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide202Parts {

namespace fs = std::filesystem;

// A null popup gives an empty list, so a missing popup fails the comparison with the expected
// names instead of crashing.
std::vector<std::string> titles(const QComboBox* popup) {
    std::vector<std::string> out;
    for (int i = 0; popup && i < popup->count(); ++i) out.push_back(popup->itemText(i).toStdString());
    return out;
}

// Collects the text of the labels found under the view, in the order viewsOf gives them. A null
// view gives an empty list, which makes a later holds() false.
std::vector<std::string> labelTexts(QWidget* view) {
    std::vector<std::string> out;
    if (view)
        for (const QLabel* label : viewsOf<QLabel>(view)) out.push_back(label->text().toStdString());
    return out;
}

// The texts are raw: a doubled "&" stays doubled here, unlike in plain(). A null view gives an
// empty list.
std::vector<std::string> buttonTitles(QWidget* view) {
    std::vector<std::string> out;
    if (view)
        for (const QAbstractButton* button : viewsOf<QAbstractButton>(view))
            out.push_back(button->text().toStdString());
    return out;
}

// The whole text has to match, not a part of it, so a changed word or punctuation mark in a label
// counts as missing.
bool holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A button's title as the user reads it: a doubled "&" is one.
std::string plain(const QString& title) {
    // Works on a copy, because QString::replace changes the string in place and the argument is
    // const. A single "&" is left as it is.
    QString text = title;
    return text.replace("&&", "&").toStdString();
}

// A card as the panel shows it, against the shared card of its place.
bool cardAgrees(const FrameCard& card, const Timeline::Card& shared) {
    // The shared index counts from 0 and the card from 1, so index 1 has to read "2". The pointer
    // tests stand before the reads they guard, and && stops at the first failure.
    return card.number && card.number->text().toStdString() == std::to_string(shared.index + 1) && card.delay &&
           plain(card.delay->text()) == shared.delay + " \u25BE" && card.selected == shared.chosen &&
           !card.toolTip().isEmpty() && card.toolTip().toStdString() == shared.tip() &&
           card.delay->toolTip() == "Frame delay: click to choose";
}

// Used for the note when the pictures are wrong. It gives the size of the label that holds the
// picture, not of the pixmap itself, or "none" when there is nothing to show.
std::string cardPicture(const FrameCard& card) {
    if (!card.thumb || card.thumb->pixmap().isNull()) return "none";
    return std::to_string(card.thumb->width()) + " x " + std::to_string(card.thumb->height());
}

// Clicks the first button of the control row with that tip; nothing without one.
void press(TimelinePanel& panel, const std::string& tip) {
    // The tip is the key for finding a button. With no controls or no match nothing is clicked,
    // and the caller notices because the state it expects does not come about.
    if (!panel.controls) return;
    for (QAbstractButton* button : viewsOf<QAbstractButton>(panel.controls))
        if (button->toolTip().toStdString() == tip) {
            // Returns straight after the click, so the button list is not read again once the
            // click's handlers have run; they may have replaced the row.
            button->click();
            return;
        }
}

// A document without an animation counts as 0 frames, so the comparisons with 4 and 5 below fail
// cleanly without a null test of their own.
int64_t framesOf(const Document& doc) { return doc.animation ? int64_t(doc.animation->frames.size()) : 0; }

// The count alone is not enough: while a rebuild is pending the cards may still be the old ones,
// and a new card may not have its picture yet.
bool cardsDrawn(const TimelinePanel& panel, size_t count) {
    if (panel.rebuildPending() || panel.cards.size() != count) return false;
    for (const FrameCard* card : panel.cards)
        if (!card->thumb || card->thumb->pixmap().isNull()) return false;
    return true;
}

// Puts back what the area changes of the settings and the hooks, also when it
// ends early.
struct Kept202 {
    // The three members read the present values as the object is made, so it has to be made before
    // the first change to any of them.
    std::optional<std::string> timeline = Timeline::setting();
    SaveForWeb::Settings web = SaveForWeb::remembered();
    std::optional<fs::path> saveTo = SaveForWeb::saveTo;
    ~Kept202() {
        // Colours, dither and transparency come from the kept settings; the fourth value is passed
        // as 0.
        SaveForWeb::remember({web.colours, web.dither, web.transparency, 0});
        SaveForWeb::saveTo = saveTo;
        Timeline::setSetting(timeline);
    }
};

// Step 1: the version order, by the update check's comparison.
void versionOrder() {
    const std::string version = PictureRelease::bundleVersion;
    check(versionAfter("2.02", "2.01"),
          "the version " + version + " is read as after 2.01, by the update check as by the app");
}

// Step 3: Window > Timeline on, off and on again; the empty card's words.
void timelineSwitch(TimelinePanelHost& timeline, TimelinePanel& panel) {
    // The caller has cleared the setting, so this first toggle is expected to turn the panel on.
    // Three toggles give on, off, on, which leaves the panel shown for the steps that follow.
    timeline.toggleTimeline();
    const bool on = Timeline::setting() == "on" && panel.shown;
    const QPushButton* create = panel.createButton;
    // Has to be read before the second toggle, while the panel is shown and the document has no
    // animation yet.
    const bool empty =
        create && create->text() == "Create Frame Animation" &&
        create->toolTip() == "The picture as it is now becomes the first frame" &&
        holds(labelTexts(&panel), "Each frame shows the layers its own way (which are shown, their opacity, where "
                                  "they are). Play the frames, then save them with File > Export > Save for Web "
                                  "(Legacy) as an animated GIF.");
    timeline.toggleTimeline();
    const bool off = Timeline::setting() == "off" && !panel.shown;
    timeline.toggleTimeline();
    check(on && empty && off && Timeline::setting() == "on",
          "Window > Timeline turns the shared setting on and off; with no animation the card shows Create Frame "
          "Animation in the shared words (" +
              list(std::vector<bool>{on, empty, off}) + ")");
}

// Step 4: the cards, controls and panel menu against the shared ones.
void stripAgrees(TimelinePanel& panel, const Animation& anim) {
    // Controls a rebuild took out go first: they would still be in the tree.
    flushDeletions();
    // The expected cards are made from the same animation the panel shows, so numbers, delays and
    // tips are compared with the shared code's own output and not with copies written here.
    const std::vector<Timeline::Card> shared = Timeline::cards(anim);
    // The loop stops at the end of the shorter list, so neither is read past its end; a wrong
    // number of cards in the panel is caught by this comparison with 3.
    bool cards = panel.cards.size() == 3;
    for (size_t i = 0; i < panel.cards.size() && i < shared.size(); ++i)
        cards = cardAgrees(*panel.cards[i], shared[i]) && cards;

    // Starts false for an empty panel, which also keeps front() below from being called on an
    // empty list.
    bool pictures = !panel.cards.empty();
    for (const FrameCard* card : panel.cards) pictures = pictures && card->thumb && !card->thumb->pixmap().isNull();
    // The size is measured on the first card; the loop above has already asked whether the others
    // have a picture.
    pictures = pictures && panel.cards.front()->thumb->width() == 72 && panel.cards.front()->thumb->height() == 48;
    // The check's message carries just a yes or no for the pictures, so the sizes found are noted
    // separately on failure.
    if (!pictures) {
        std::vector<std::string> texts;
        for (const FrameCard* card : panel.cards) texts.push_back(cardPicture(*card));
        note("the cards' small pictures: " + list(texts));
    }

    // Shown tips are kept only if the shared rows know them, so other controls in the row don't
    // disturb the comparison. Order still counts: the same buttons in another order make the lists
    // differ.
    std::vector<std::string> sharedTips, shownTips;
    for (const auto& row : Timeline::buttons(false))
        for (const Timeline::Button& button : row) sharedTips.push_back(button.tip);
    if (panel.controls)
        for (const QAbstractButton* button : viewsOf<QAbstractButton>(panel.controls)) {
            const std::string tip = button->toolTip().toStdString();
            if (!tip.empty() && holds(sharedTips, tip)) shownTips.push_back(tip);
        }
    // The popup's names are compared with the choices for this animation's own loop count, and
    // each pointer is tested before its tip or text is read.
    const bool controls = shownTips == sharedTips && panel.playButton &&
                          panel.playButton->toolTip() == "Play animation" && panel.menuButton &&
                          panel.menuButton->toolTip() == "Timeline panel menu" && panel.loopsPopup &&
                          titles(panel.loopsPopup) == SaveForWeb::loopChoices(anim.loops).names &&
                          panel.loopsPopup->toolTip() == "How many times the animation plays (Looping Options)" &&
                          panel.frameLabel && panel.frameLabel->text().toStdString() == Timeline::frameLabel(anim);

    // A separator becomes "-" on both sides, so its place in the menu is compared too. The enabled
    // lists leave separators out on both sides, which keeps their entries in step.
    std::vector<std::string> shownItems, sharedItems;
    std::vector<bool> shownEnabled, sharedEnabled;
    {
        // The menu is owned here and deleted at the end of the block. It is read without being
        // opened, so no popup has to be closed.
        const std::unique_ptr<QMenu> menu(panel.panelMenu());
        for (const QAction* item : menu->actions()) {
            shownItems.push_back(item->isSeparator() ? std::string("-") : plain(item->text()));
            if (!item->isSeparator()) shownEnabled.push_back(item->isEnabled());
        }
    }
    // The 3 matches the three frames the strip is expected to show; an empty entry stands for a
    // separator.
    for (const auto& entry : Timeline::menu(3)) {
        sharedItems.push_back(entry ? entry->title : std::string("-"));
        if (entry) sharedEnabled.push_back(entry->enabled);
    }
    const bool menu = shownItems == sharedItems && shownEnabled == sharedEnabled;
    check(cards && pictures && controls && menu,
          "the Timeline card shows the shared cards (number, delay, chosen, tip, a 72 x 48 small picture each), the "
          "shared buttons, looping, frame number and panel menu (" +
              list(std::vector<bool>{cards, pictures, controls, menu}) + ")");
}

// Step 5: the card's buttons, a card's click, the panel menu, looping, the
// delay question and Play, each through the shared commands.
void stripCommands(const CheckWindow& window, TimelinePanelHost& timeline, TimelinePanel& panel, Document& doc) {
    const History& history = doc.history();
    // Gives -1 without an animation, a value that matches no frame index.
    const auto current = [&doc] { return doc.animation ? doc.animation->current : int64_t(-1); };

    // Going back from the first frame wraps round: with three frames, 0 becomes 2. The order
    // matters, since the second press relies on the first having reached frame 0.
    press(panel, "Select first frame");
    const bool first = doc.animation && current() == 0;
    press(panel, "Select previous frame");
    const bool previous = doc.animation && current() == 2;

    if (panel.cards.size() > 1 && panel.cards[1]->onClick) {
        // The function is copied out before the call, so it stays alive even if the click replaces
        // the card that holds it.
        const std::function<void()> click = panel.cards[1]->onClick;
        click();
    }
    // Frame index 1 reads as "Frame 2 of 3". The old neighbour is tested as well, because card 2
    // was the chosen one before the click and has to have let go of it.
    const bool cardClick = doc.animation && current() == 1 && panel.cards.size() > 2 && panel.cards[1]->selected &&
                           !panel.cards[2]->selected && panel.frameLabel &&
                           panel.frameLabel->text() == "Frame 2 of 3";

    {
        const std::unique_ptr<QMenu> menu(panel.panelMenu());
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && plain(item->text()) == "New Frame") {
                // Triggers the action directly, then leaves the loop while the menu still exists.
                // A disabled action would do nothing, and the frame count below would show it.
                item->trigger();
                break;
            }
    }
    // Three frames plus one make 4. The undo that follows brings the strip back to three, which
    // the later steps count on.
    const bool newFrame = framesOf(doc) == 4 && history.undoTitle() == "New Frame";
    QtCheckDriver::undoStep(window);

    if (QComboBox* loops = panel.loopsPopup) {
        const int once = loops->findText("Once");
        if (once >= 0) {
            loops->setCurrentIndex(once);
            // Setting the index from code does not emit activated, which Qt keeps for a choice by
            // the user, so the signal is sent by hand.
            Q_EMIT loops->activated(once);
        }
    }
    // "Once" has to arrive in the document as a loop count of 1, and as the newest undo step.
    const bool looping = doc.animation && doc.animation->loops == 1 && history.undoTitle() == "Change Looping";
    QtCheckDriver::undoStep(window);

    const auto keptReplay = NumberDialog::replay;
    // The replay answers the number question with 1.5, so no one has to type. The former value
    // goes back right after the call, so that later questions are not answered by it.
    NumberDialog::replay = std::vector<double>{1.5};
    timeline.askFrameDelay(0, 0);
    NumberDialog::replay = keptReplay;
    // 1.5 is held exactly in binary, so comparing with == is sound here.
    const bool delay = doc.animation && !doc.animation->frames.empty() && doc.animation->frames[0]->delay == 1.5 &&
                       history.undoTitle() == "Change Frame Delay";
    QtCheckDriver::undoStep(window);

    press(panel, "Play animation");
    // Read at once, before the wait below lets events run, so it tells whether the press itself
    // started the player.
    const bool playing = panel.player().playing();
    // Playing rebuilds the row, whose middle button then offers Stop.
    wait(2, [&panel] { return panel.playButton && panel.playButton->toolTip() == "Stop animation"; });
    const bool stopText = panel.playButton && panel.playButton->toolTip() == "Stop animation";
    panel.player().stop();
    // Stopping is followed by a marked rebuild so that the row can offer Play again; the wait then
    // lets it finish before the next step uses the panel.
    if (playing) panel.dirty();
    wait(2, [&panel] { return !panel.rebuildPending(); });

    const std::vector<bool> parts{first, previous, cardClick, newFrame, looping, delay, playing, stopText};
    check(allHold(parts) && !panel.player().playing(),
          "the card's buttons, frames, panel menu and looping run the shared commands; Other\u2026 sets a frame's "
          "delay through the shared command; Play plays and the button says Stop (" +
              list(parts) + ")");
}

// Step 6: the Tween dialog's words and OK.
void tweenDialog(const CheckWindow& window, TimelinePanelHost& timeline, Document& doc) {
    // Starts from the first frame, since the steps before may have left another one chosen.
    timeline.selectFrame(0);
    const double keptFrames = Prefs::get("tween.frames", 5);
    // Sets the stored count to 2, so that three frames have to become 5. The earlier value is put
    // back at the end.
    Prefs::set("tween.frames", 2);
    bool seen = false;
    auto keptPrepare = std::move(UIAnswers::prepared<TweenDialog::Prepare>());
    // The lambda holds a reference to the local variable seen, so it must not stay installed after
    // this function returns. The earlier hook is put back right after the command.
    UIAnswers::prepared<TweenDialog::Prepare>() = [&seen](TweenDialog::Form& form) {
        QWidget* dialog = TweenDialog::open;
        // The reading counts only if the open dialog is the one this form belongs to; otherwise
        // seen stays false.
        if (dialog && dialog == form.dialog) {
            const std::vector<std::string> texts = labelTexts(dialog), buttons = buttonTitles(dialog);
            const QComboBox* with = dialog->findChild<QComboBox*>();
            seen = dialog->windowTitle() == "Tween" && holds(texts, "Tween") &&
                   titles(with) == std::vector<std::string>{"Next Frame", "Last Frame"} &&
                   holds(texts, "Tween With") && holds(texts, "Frames to Add") && holds(texts, "Parameters") &&
                   holds(buttons, "Position") && holds(buttons, "Opacity");
        }
        // OK is pressed whatever the reading found, so wrong words end in a failed check and not
        // in a dialog left open.
        form.ok();
    };
    timeline.timelineCommand(Timeline::Command::tween);
    UIAnswers::prepared<TweenDialog::Prepare>() = std::move(keptPrepare);
    // The undo title shows that the frames came as one Tween step, the setting that the count
    // stayed at 2, and the null pointer that the dialog has closed.
    const bool tweened = framesOf(doc) == 5 && doc.history().undoTitle() == "Tween" &&
                         Prefs::get("tween.frames", 5) == 2 && !TweenDialog::open;
    // Takes the two added frames out again; the GIF written in the next step is expected to have
    // three.
    QtCheckDriver::undoStep(window);
    Prefs::set("tween.frames", keptFrames);
    check(seen && tweened, "Tween: this desktop's dialog says the shared words and Tween With choices, and OK adds the "
                           "frames asked for through the shared Tween (" +
                               list(std::vector<bool>{seen, tweened}) + ")");
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that can't
// be opened gives an empty vector, which the caller tests for.
std::vector<uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Save for Web's dialog read and answered: Save… with 16 colours.
bool answerWebDialog(SaveForWebForm& form, int64_t loops) {
    QDialog* dialog = SaveForWebDialog::shown;
    // Without the expected dialog nothing is read or chosen, and the false returned here fails the
    // whole step.
    if (!dialog || dialog != form.dialog) return false;
    const std::vector<QComboBox*> popups = viewsOf<QComboBox>(dialog);
    std::vector<std::string> counts;
    for (const int64_t n : SaveForWeb::colourChoices) counts.push_back(std::to_string(n));
    QComboBox* colours = nullptr;
    // A popup is recognised by its complete list of items in order, so the check does not depend
    // on object names or on where the popup stands.
    const auto offers = [&popups](const std::vector<std::string>& items) {
        return std::any_of(popups.begin(), popups.end(), [&items](QComboBox* p) { return titles(p) == items; });
    };
    for (QComboBox* popup : popups)
        if (!colours && titles(popup) == counts) colours = popup;
    const QPushButton* first = nullptr;
    // The default button is the one Enter presses, and it has to be the Save button.
    for (const QPushButton* button : viewsOf<QPushButton>(dialog))
        if (button->isDefault()) first = button;
    const std::vector<std::string> texts = labelTexts(dialog);
    bool labels = true;
    for (const char* label : SaveForWeb::labels) labels = labels && holds(texts, label);
    // The caller stored 100 colours, which the popup is expected not to offer, so it has to show
    // 256. The test of colours comes before its text is read.
    const bool seen =
        holds(texts, SaveForWeb::dialogTitle) && first && plain(first->text()) == "Save\u2026" &&
        offers(std::vector<std::string>(SaveForWeb::formats.begin(), SaveForWeb::formats.end())) &&
        offers(std::vector<std::string>(SaveForWeb::ditherNames.begin(), SaveForWeb::ditherNames.end())) &&
        offers(SaveForWeb::loopChoices(loops).names) && labels &&
        holds(texts, "Each frame gets its own palette of the colours it uses most. Without transparency, see-through "
                     "parts are put on white.") &&
        colours && colours->currentText() == "256" && holds(buttonTitles(dialog), "Transparency");
    // The choice comes after the reading, because it changes the current text that was compared
    // with 256. The caller later expects 16 among the remembered settings.
    if (colours) {
        const int sixteen = colours->findText("16");
        if (sixteen >= 0) {
            colours->setCurrentIndex(sixteen);
            Q_EMIT colours->activated(sixteen);
        }
    }
    return seen;
}

// Step 7: the dialog, the run, the save panel and a failed write.
void saveForWeb(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& model) {
    const fs::path folder = out / "web202mac";
    std::error_code ignored;
    // A GIF left by an earlier run would satisfy the wait for the file below, so the folder is
    // emptied first. Errors are ignored, as the folder may not exist yet.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    const fs::path gif = folder / "mac.gif";
    SaveForWeb::saveTo = gif;
    // 100 is chosen as a count the dialog does not offer, to show what it falls back to.
    Prefs::set("web.colours", 100);
    Prefs::set("web.dither", 1);
    Prefs::set("web.transparency", 1);

    bool seen = false;
    // Read before the run, so the dialog's looping choices can be compared with those for the
    // document's own count; 0 when there is no animation.
    const int64_t loops = model.doc().animation ? model.doc().animation->loops : 0;
    {
        auto kept = std::move(UIAnswers::prepared<SaveForWebDialog::Answer>());
        // The hook writes into a local variable, so it is taken out again right after the command.
        // It returns true even if the reading failed; seen carries that result.
        UIAnswers::prepared<SaveForWebDialog::Answer>() = [&seen, loops](SaveForWebForm& form) {
            seen = answerWebDialog(form, loops);
            return true;
        };
        QtCheckDriver::run(window, Cmd::saveForWeb);
        UIAnswers::prepared<SaveForWebDialog::Answer>() = std::move(kept);
    }
    // Waits for both: the file can exist before its last bytes are written, so the window must
    // also have finished its work.
    wait(30, [&] { return !driver.busy(window) && fs::exists(gif, ignored); });
    bool written = false;
    try {
        const std::vector<uint8_t> bytes = bytesOf(gif);
        // Decoding the file proves more than its existence. An exception from a broken file is
        // caught and counts as not written.
        written = !bytes.empty() && Gif::decode(bytes).frames.size() == 3;
    } catch (...) {
        written = false;
    }
    // The 16 picked in the dialog must also have been remembered, which shows that the choice
    // reached the settings.
    written = written && SaveForWeb::remembered().colours == 16;
    SaveForWeb::saveTo = std::nullopt;

    // The save panel, read and cancelled from the event loop while it waits.
    QWidget* pictureWindow = QtCheckDriver::widgets(window).window;
    bool panel = false, done = false;
    // Starts with a path on purpose: if it is empty afterwards, the callback really handed over
    // nothing.
    std::optional<fs::path> handed = fs::path("/");
    {
        // The first function finds the waiting dialog and the second reads and closes it. The
        // object is made before the panel opens and lives until the wait below has ended.
        const DialogAnswer panelAnswer(
            [] { return modal<QFileDialog>(); },
            [&panel, &folder, pictureWindow](QWidget* found) {
                auto* files = qobject_cast<QFileDialog*>(found);
                // "fileNameEdit" is the object name Qt gives the name field in its own file
                // dialog. A system dialog would not have it, and name would be null.
                const QLineEdit* name = files->findChild<QLineEdit*>("fileNameEdit");
                const QStringList filters = files->nameFilters();
                // The folder is compared by its last part alone, so a different spelling of the
                // path before it does not matter. The parent's window ties the panel to this
                // picture.
                panel = files->windowTitle() == QStringLiteral("Save Optimized As") && name &&
                        name->text() == "Panel 202.gif" &&
                        files->directory().dirName().toStdString() == folder.filename().string() &&
                        filters.size() == 1 && filters.front().contains("*.gif") && pictureWindow &&
                        files->parentWidget() && files->parentWidget()->window() == pictureWindow;
                files->reject();
            });
        SaveForWebPanel::run(&model, "Panel 202.gif", folder, [&done, &handed](const std::optional<fs::path>& to) {
            done = true;
            handed = to;
        });
        wait(10, [&done] { return done; });
    }
    // done tells a real Cancel from a callback that was not called: both would otherwise be judged
    // by handed alone.
    const bool cancel = done && !handed && !QApplication::activeModalWidget();

    // A write into a folder that is not there: said over the window, which
    // then is no longer busy. The message waits for a hand, as a person's would.
    SaveForWeb::saveTo = folder / "gone" / "x.gif";
    // The settings are handed over directly, so this run needs no answer from the Save for Web
    // dialog.
    QtCheckDriver::saveOptimized(window, {256, true, true, 0});
    bool said = false;
    {
        const DialogAnswer failureAnswer(
            [] { return modal<QMessageBox>(); },
            [&said, pictureWindow](QWidget* found) {
                auto* box = qobject_cast<QMessageBox*>(found);
                // The message has to name the file alone, x.gif, in curly quotes and without its
                // folder.
                said = holds(QtCheckDriver::viewTexts(box), "\u201Cx.gif\u201D could not be saved.") && pictureWindow &&
                       box->parentWidget() && box->parentWidget()->window() == pictureWindow;
                box->accept();
            });
        // Waiting for both conditions matters: the message is read before the box is accepted, and
        // the window may be busy until it has closed.
        QtCheckDriver::askInPerson([&] { wait(30, [&] { return said && !driver.busy(window); }); });
    }
    SaveForWeb::saveTo = std::nullopt;
    const bool failure = said && !driver.busy(window) && !QApplication::activeModalWidget();

    // The results are already held in variables, so the folder and the GIF can go before the check
    // is reported.
    fs::remove_all(folder, ignored);
    const std::vector<bool> parts{seen, written, panel, cancel, failure};
    check(allHold(parts), "Save for Web: this desktop's dialog says the shared words and starts at 256 colours for a "
                          "count not offered; Save\u2026 goes into the shared run (16 colours kept); the save panel "
                          "asks with the shared words, Cancel gives nothing; a failure is said in a message over the "
                          "window (" +
                              list(parts) + ")");
}

} // namespace desktopSide202Parts

// Runs the steps on one window, in order: the switch leaves the panel shown, then the frames are
// made, and the commands and the Tween are undone so that Save for Web finds three frames again.
void desktopSide202(CheckDriver& driver) {
    using namespace desktopSide202Parts;
    section("The Timeline and Save for Web on this desktop over the shared code (2.02)");
    versionOrder();

    // 2. The picture; the settings and hooks come back on every way out.
    const Kept202 kept;
    // Clears the setting so the first toggle starts from the same state whatever was stored. It
    // has to come after kept, which has read the old value.
    Timeline::setSetting(std::nullopt);
    const CheckWindow window = driver.show(SharedChecks::bounce202());
    PictureWindowModel* model = driver.model(window);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    // Tests the pointers that are dereferenced just below; the window is closed on this way out as
    // well.
    if (!model || !model->timelineHost || !widgets.timeline) {
        check(false, "a picture for this desktop's side opens");
        driver.close(window);
        return;
    }
    wait(1, [&] { return driver.isFront(window); });
    TimelinePanelHost& timeline = *model->timelineHost;
    TimelinePanel& panel = *widgets.timeline;
    Document& doc = model->doc();

    timelineSwitch(timeline, panel);

    // 4. Three frames, the second 0.5 s, drawn as cards with their small pictures.
    SharedChecks::threeFrames202(driver, window);
    // Index 1 is the second frame. A delay set on one frame makes the comparison of the cards'
    // delay texts tell the frames apart.
    timeline.setFrameDelay(1, 0.5);
    panel.rebuild();
    QtCheckDriver::layOut(window);
    wait(10, [&panel] { return cardsDrawn(panel, 3); });
    // stripAgrees takes the animation by reference, so it must exist before the dereference below.
    if (!doc.animation) {
        check(false, "this desktop's frames are made");
        driver.close(window);
        return;
    }
    stripAgrees(panel, *doc.animation);
    stripCommands(window, timeline, panel, doc);
    tweenDialog(window, timeline, doc);
    saveForWeb(driver, window, *model);

    // 8. Close; the setting comes back as the area ends.
    if (model->moveTool) model->selectTool(model->moveTool.get());
    driver.close(window);
}

} // namespace vintor::SelfTest
