// Save for Web's questions: the dialog's controls, its preview re-encoded at
// each change but looping, Save… and Cancel, and the GIF-only save panel.

#include "AppTestSupport.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/SaveForWebDialog.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>

using namespace vintor;

namespace {

using namespace AppTests;

// Four colours side by side, with an animation of frames when asked.
std::shared_ptr<Document> fourColours(int64_t frames, int64_t loops) {
    // The picture is 40 by 10, so the four stripes start at x 0, 10, 20 and 30. Tests that look at
    // single pixels rely on this layout: (5, 5) is red and (30, 5) is yellow.
    auto doc = std::make_shared<Document>(40, 10);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (int i = 0; i < 4; ++i) layer->pixels->fill(RectI(i * 10, 0, 10, 10), colours[i]);
    doc->layers = {layer};
    doc->active = layer;
    // With frames at 0 the document gets no animation at all and loops is ignored, which is how
    // the tests ask for a still picture.
    if (frames > 0) {
        doc->animation = Animation::start(*doc);
        // The started animation counts as the first frame, so the loop runs from 1: frames = 3
        // makes two duplicates.
        for (int64_t i = 1; i < frames; ++i) doc->animation->duplicate();
        doc->animation->loops = loops;
    }
    return doc;
}

std::vector<std::string> choicesOf(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
}

// Setting the index in code does not make Qt emit activated, which it keeps for choices made by
// the user. The signal is therefore emitted by hand after the index is set, so that whatever
// listens to it reads the new item.
void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Alpha is part of the compared value, so a clear pixel counts as a colour of its own.
size_t distinctColours(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
    return seen.size();
}

// The prepared answers, the queue and the list of asked questions are static and outlive a test,
// so they are emptied on both sides of each one. The tests drive the dialog in three ways: through
// a hook with ask, through queued answers, or by clicking the real window.
class SaveForWebQuestions : public ::testing::Test {
protected:
    void SetUp() override {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        SavePanel::prepared.clear();
        UIAnswers::prepared<SaveForWebDialog::Answer>() = nullptr;
    }
    void TearDown() override {
        SetUp();
        closeAllPictures();
    }
    // Runs the dialog; the hook sees the form and says whether Save… is pressed.
    std::optional<SaveForWebChoice> ask(const Document& doc, const SaveForWeb::Settings& settings,
                                        std::function<bool(SaveForWebForm&)> hook) {
        // The hook is stored where the dialog looks for a prepared answer. It gets the live form,
        // and its result stands for the button: true for Save…, false for Cancel.
        UIAnswers::prepared<SaveForWebDialog::Answer>() = std::move(hook);
        std::optional<SaveForWebChoice> got;
        int calls = 0;
        SaveForWebDialog::run(nullptr, doc, settings, [&](const std::optional<SaveForWebChoice>& c) {
            ++calls;
            got = c;
        });
        // The callback must come exactly once and before run returns, on Cancel too. Without this
        // check a callback that never came would look like Cancel, since got is empty in both
        // cases.
        EXPECT_EQ(calls, 1);
        // The hooks capture locals of the calling test by reference, so none may stay behind for a
        // later run.
        UIAnswers::prepared<SaveForWebDialog::Answer>() = nullptr;
        return got;
    }
};

} // namespace

TEST_F(SaveForWebQuestions, TheStartingSettingsShowInTheControlsAndSaveHandsThemBack) {
    // A start of 100 colours is not among the choices, and it shows and hands back 256 rather than
    // the nearer 128. The other two rows are listed values and come back unchanged.
    const struct {
        SaveForWeb::Settings start;
        const char* colours;
        const char* dither;
        int64_t handed;
    } cases[] = {{{100, true, true}, "256", "Diffusion", 256},
                 {{16, false, false}, "16", "No Dither", 16},
                 {{2, true, false}, "2", "Diffusion", 2}};
    const auto doc = fourColours(0, 0);
    for (const auto& c : cases) {
        const auto choice = ask(*doc, c.start, [&](SaveForWebForm& form) {
            EXPECT_EQ(choicesOf(form.format), std::vector<std::string>{"GIF"});
            EXPECT_EQ(choicesOf(form.colours),
                      (std::vector<std::string>{"2", "4", "8", "16", "32", "64", "128", "256"}));
            EXPECT_EQ(form.colours->currentText().toStdString(), c.colours);
            EXPECT_EQ(form.dither->currentText().toStdString(), c.dither);
            EXPECT_EQ(form.transparency->isChecked(), c.start.transparency);
            EXPECT_EQ(form.looping, nullptr) << "a still picture has no looping";
            // Opening the dialog encodes the preview once, before the hook sees the form. Later
            // counts build on this 1.
            EXPECT_EQ(form.previews, 1);
            return true;
        });
        ASSERT_TRUE(choice) << c.colours;
        EXPECT_EQ(*choice, (SaveForWebChoice{c.handed, c.start.dither, c.start.transparency, 0})) << c.colours;
    }
}

TEST_F(SaveForWebQuestions, AnAnimationOffersItsLoopingAndTheChosenCountIsHandedBack) {
    // A loop count of 0 means Forever. A count outside 1, 3 and 0 adds its own item at the end, as
    // 5 does with "5 Times". In the first row, picking index 2 takes Forever and so hands back 0;
    // a pick of -1 leaves the box alone, so the starting 5 must come back.
    const struct {
        int64_t loops;
        std::vector<std::string> items;
        const char* selected;
        int pick;
        int64_t handed;
    } cases[] = {{5, {"Once", "3 Times", "Forever", "5 Times"}, "5 Times", 2, 0},
                 {0, {"Once", "3 Times", "Forever"}, "Forever", 0, 1},
                 {1, {"Once", "3 Times", "Forever"}, "Once", 1, 3},
                 {5, {"Once", "3 Times", "Forever", "5 Times"}, "5 Times", -1, 5}};
    for (const auto& c : cases) {
        const auto doc = fourColours(3, c.loops);
        const auto choice = ask(*doc, {}, [&](SaveForWebForm& form) {
            EXPECT_NE(form.looping, nullptr);
            // ASSERT macros cannot be used in a lambda that returns a value, so a missing box ends
            // the hook here instead of being dereferenced below.
            if (!form.looping) return false;
            EXPECT_EQ(choicesOf(form.looping), c.items);
            EXPECT_EQ(form.looping->currentText().toStdString(), c.selected);
            if (c.pick >= 0) choose(form.looping, c.pick);
            EXPECT_EQ(form.previews, 1) << "the looping is not in the preview";
            return true;
        });
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->loops, c.handed) << c.loops << " picked " << c.pick;
    }
}

TEST_F(SaveForWebQuestions, ThePreviewShowsSeeThroughPartsOverTheCanvassCheckerboard) {
    // The right half clear.
    auto doc = fourColours(0, 0);
    // This clears x 20 to 39, the blue and yellow stripes, and leaves red and green opaque.
    static_cast<RasterLayer&>(*doc->layers.front()).pixels->fill(RectI(20, 0, 20, 10), 0);
    bool looked = false;
    ask(*doc, {256, false, true}, [&](SaveForWebForm& form) {
        const QPixmap shown = form.preview->pixmap();
        EXPECT_EQ(shown.width(), 40);
        EXPECT_TRUE(showsCheckerboard(shown, QRect(20, 0, 20, 10)));
        EXPECT_EQ(shown.toImage().pixel(5, 5), qRgb(255, 0, 0));
        EXPECT_EQ(qAlpha(form.shown.pixel(30, 5)), 0) << "what the file holds stays see-through";
        looked = true;
        return false;
    });
    // If the hook never ran, its checks would be skipped without a failure; this catches that.
    EXPECT_TRUE(looked);
}

TEST_F(SaveForWebQuestions, EachChangeReEncodesThePreviewAtOnce) {
    const auto doc = fourColours(0, 0);
    const auto choice = ask(*doc, {256, true, true}, [&](SaveForWebForm& form) {
        EXPECT_EQ(distinctColours(form.shown), 4u);
        // The expected text is worked out afresh from the form's current settings at each call, so
        // the same lambda serves before and after the changes.
        const auto expected = [&] {
            return SaveForWeb::info(*doc, SaveForWeb::preview(*doc, form.settings).second);
        };
        EXPECT_EQ(form.info->text().toStdString(), expected());
        choose(form.dither, 1);
        EXPECT_FALSE(form.settings.dither);
        EXPECT_EQ(form.previews, 2);
        choose(form.dither, 0);
        EXPECT_TRUE(form.settings.dither);
        EXPECT_EQ(form.previews, 3);
        choose(form.colours, 0);
        EXPECT_EQ(form.settings.colours, 2);
        EXPECT_EQ(form.previews, 4);
        EXPECT_LE(distinctColours(form.shown), 2u) << "the preview holds what the file would";
        EXPECT_EQ(form.info->text().toStdString(), expected());
        // A real click toggles the box and sends the signals a user's click would. It is the
        // fourth change, which with the opening encode makes five previews.
        form.transparency->click();
        EXPECT_FALSE(form.settings.transparency);
        EXPECT_EQ(form.previews, 5);
        return true;
    });
    ASSERT_TRUE(choice);
    EXPECT_EQ(*choice, (SaveForWebChoice{2, true, false, 0}));
}

TEST_F(SaveForWebQuestions, APreviewThatCannotBeMadeSaysWhyAndTheDialogStillHandsBackTheChoice) {
    // 70,000 is over the 65,535 that a GIF's 16-bit width can hold, and a height of 1 keeps the
    // picture small.
    Document wide(70'000, 1);
    const auto choice = ask(wide, {}, [&](SaveForWebForm& form) {
        EXPECT_EQ(form.info->text().toStdString(), "A GIF can be at most 65,535 pixels wide and high.");
        EXPECT_TRUE(form.shown.isNull());
        return true;
    });
    EXPECT_TRUE(choice);
}

TEST_F(SaveForWebQuestions, CancelHandsBackNothingAndTheDialogIsFoundOnlyWhileItRuns) {
    const auto doc = fourColours(0, 0);
    EXPECT_FALSE(ask(*doc, {}, [](SaveForWebForm& form) {
        EXPECT_EQ(SaveForWebDialog::shown.data(), form.dialog);
        return false;
    }));
    EXPECT_FALSE(SaveForWebDialog::shown);

    // Prepared answers: 0 is Cancel, 1 is Save….
    for (const int64_t answer : {0, 1}) {
        // No hook is set at this point, so the dialog takes its answer from the queue.
        UIAnswers::queued = {answer};
        UIAnswers::asked.clear();
        std::optional<SaveForWebChoice> got;
        SaveForWebDialog::run(nullptr, *doc, {8, false, true}, [&](const auto& c) { got = c; });
        EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"Save for Web (Legacy)"});
        EXPECT_EQ(got.has_value(), answer == 1);
    }

    // Shown for real: its buttons, and Save… pressed.
    QStringList buttons;
    bool found = false;
    // The function looks again every 10 ms until the modal dialog is up. It captures itself by
    // reference for that, so it has to stay alive until run has returned.
    std::function<void()> press = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return QTimer::singleShot(10, qApp, press);
        found = dialog == SaveForWebDialog::shown.data();
        // The labels are gathered before anything is clicked, because Save… ends the dialog.
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons << b->text();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("Save\u2026")) b->click();
    };
    // This has to be scheduled before run, which does not return until the dialog is closed.
    QTimer::singleShot(0, qApp, press);
    std::optional<SaveForWebChoice> got;
    SaveForWebDialog::run(nullptr, *doc, {8, false, true}, [&](const auto& c) { got = c; });
    EXPECT_TRUE(found);
    EXPECT_EQ(buttons, (QStringList{"Cancel", QString::fromUtf8("Save\u2026")}));
    EXPECT_EQ(got, (SaveForWebChoice{8, false, true, 0}));
    EXPECT_FALSE(SaveForWebDialog::shown);
}

TEST_F(SaveForWebQuestions, TheSavePanelProposesTheNameOffersOnlyGifAndMayBeCancelled) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path dir = folder.path().toStdString();
    PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(fourColours(0, 0)));
    PictureWindowController* c = d->pictureController();

    // The panel itself, looked at and cancelled.
    QString title, selected, directory;
    QStringList filters;
    std::function<void()> look = [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel) return QTimer::singleShot(10, qApp, look);
        title = panel->windowTitle();
        filters = panel->nameFilters();
        selected = panel->selectedFiles().value(0);
        directory = panel->directory().absolutePath();
        panel->reject();
    };
    QTimer::singleShot(0, qApp, look);
    // The outer optional tells whether the callback came, the inner one whether a path was chosen,
    // so Cancel is a filled outer holding an empty inner.
    std::optional<std::optional<std::filesystem::path>> got;
    SaveForWebPanel::run(c, "photo.gif", dir, [&](const auto& chosen) { got = chosen; });
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got) << "cancelled";
    EXPECT_EQ(title, "Save Optimized As");
    EXPECT_EQ(filters, QStringList{"GIF image (*.gif)"});
    EXPECT_EQ(std::filesystem::path(selected.toStdString()).filename(), "photo.gif");
    // The comparison uses the resolved path, which differs from dir when the temporary folder lies
    // behind a symbolic link.
    EXPECT_EQ(directory.toStdString(), std::filesystem::canonical(dir).string());

    // Prepared answers: a name without .gif gets it; none is Cancel.
    const struct {
        // The ending is added, not swapped: out.png becomes out.png.gif, while out.gif stays as it
        // is.
        std::optional<std::filesystem::path> answer, chosen;
    } cases[] = {{dir / "out", dir / "out.gif"}, {dir / "out.gif", dir / "out.gif"},
                 {dir / "out.png", dir / "out.png.gif"}, {std::nullopt, std::nullopt}};
    for (const auto& k : cases) {
        SavePanel::prepared = {k.answer};
        // Emptied each round, so that the result of the round before cannot pass for this one.
        got.reset();
        SaveForWebPanel::run(c, "photo.gif", std::nullopt, [&](const auto& chosen) { got = chosen; });
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, k.chosen);
    }

    // Without a window to open over there is no panel.
    SavePanel::prepared = {dir / "out.gif"};
    got.reset();
    SaveForWebPanel::run(nullptr, "photo.gif", dir, [&](const auto& chosen) { got = chosen; });
    // The callback still comes without a window, and reports the same empty path as Cancel.
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_EQ(SavePanel::prepared.size(), 1u) << "no panel was shown";
}
