// The rulers as drawn for a view, guides dragged out of them, and the New
// Guide dialog.
#include "VintorPicture/Canvas/Rulers.hpp"

#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/NewGuideDialog.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// Rulers 18 points thick round a 600 x 400 canvas, as the window lays them out.
struct RulerFrame {
    QWidget window;
    QWidget* canvas = new QWidget(&window);
    RulerView* top = new RulerView(false, &window);
    RulerView* left = new RulerView(true, &window);

    RulerFrame() {
        window.resize(618, 418);
        canvas->setGeometry(18, 18, 600, 400);
        top->setGeometry(18, 0, 600, 18);
        left->setGeometry(0, 18, 18, 400);
        top->canvas = canvas;
        left->canvas = canvas;
    }
    void show(const ViewState& view, std::optional<ViewPoint> mouse = std::nullopt) {
        top->update(view, mouse);
        left->update(view, mouse);
    }
};

// A 200 x 100 picture at zoom 2 on a backing scale 2 display (one point per
// pixel), its corner at (150, 100) in the canvas.
ViewState pictureView(double zoom = 2, double angle = 0) {
    ViewState v;
    v.boundsWidth = 600;
    v.boundsHeight = 400;
    v.backing = 2;
    v.pictureWidth = 200;
    v.pictureHeight = 100;
    v.fit = false;
    v.zoom = zoom;
    v.pan = {150, 100};
    v.angle = angle;
    return v;
}

std::vector<std::string> labelTexts(const RulerDrawing& d) {
    std::vector<std::string> out;
    for (const RulerLabel& l : d.labels) out.push_back(l.text.toStdString());
    return out;
}

// The colour at a point given in the widget's points.
QColor rulerColourAt(const QImage& image, double x, double y) {
    const double r = image.devicePixelRatio();
    return image.pixelColor(int(std::floor(x * r)), int(std::floor(y * r)));
}

// How far a colour lies from another, summed over the channels.
int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Closer to the ticks' colour than to the ruler's.
bool inkedColour(const QColor& c) { return colourDistance(c, Theme::dim()) < colourDistance(c, Theme::panel()); }

void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses in the ruler, drags to the canvas point (as seen on screen) and
// lets go there.
void dragGuideOut(RulerView* ruler, QWidget* canvas, QPointF canvasPoint) {
    const QPointF inRuler(ruler->width() / 2.0, ruler->height() / 2.0);
    const QPointF to = ruler->mapFromGlobal(canvas->mapToGlobal(canvasPoint));
    sendMouse(ruler, QEvent::MouseButtonPress, inRuler, Qt::LeftButton);
    sendMouse(ruler, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(ruler, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Settings a test changes, put back afterwards.
struct KeptViewSetting {
    std::string key;
    double was;
    explicit KeptViewSetting(std::string k) : key(std::move(k)), was(Prefs::get(key, -1)) {}
    ~KeptViewSetting() { Prefs::set(key, was < 0 ? 1 : was); }
};

} // namespace

TEST(Rulers, MarksAndLabelsFollowTheZoomWithNegativeNumbersLeftOfThePicture) {
    struct Case {
        const char* name;
        double zoom;
        bool left;
        double majorPoints; // points between labelled marks
        double minorPoints; // points between marks
        std::vector<std::string> labels;
        double zeroAt; // where the label "0" is drawn along the ruler
    };
    const Case cases[] = {
        // One point per pixel: 100 between labels, 20 between marks; the
        // canvas starts 150 pixels left of the picture.
        {"top at scale 1", 2, false, 100, 20, {"-100", "0", "100", "200", "300", "400"}, 150.25},
        // Half a point per pixel: 200 between labels (100 points), 40 between marks.
        {"top at scale 0.5", 1, false, 100, 20, {"-200", "0", "200", "400", "600", "800"}, 150.25},
        {"left at scale 1", 2, true, 100, 20, {"-100", "0", "100", "200", "300"}, 100.25},
    };
    for (const Case& c : cases) {
        RulerFrame frame;
        frame.show(pictureView(c.zoom));
        RulerView* ruler = c.left ? frame.left : frame.top;
        const auto d = ruler->drawing();
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->countsY, c.left) << c.name;
        EXPECT_EQ(ruler->countsY, c.left) << c.name;
        EXPECT_EQ(labelTexts(*d), c.labels) << c.name;
        // The label "0" sits by its tick: beside it on the top ruler, reading
        // upward from just above it on the left one.
        for (const RulerLabel& l : d->labels)
            if (l.text == "0") {
                const QPointF expected = c.left ? QPointF(2, c.zeroAt - 2) : QPointF(c.zeroAt + 3, 1);
                EXPECT_EQ(l.origin, expected) << c.name;
            }
        for (size_t i = 1; i < d->marks.size(); ++i)
            EXPECT_DOUBLE_EQ(d->marks[i].at - d->marks[i - 1].at, c.minorPoints) << c.name;
        std::vector<double> big;
        for (const RulerMark& m : d->marks)
            if (m.big) big.push_back(m.at);
        for (size_t i = 1; i < big.size(); ++i) EXPECT_DOUBLE_EQ(big[i] - big[i - 1], c.majorPoints) << c.name;
    }
}

TEST(Rulers, TicksLabelsAndThePointerAreDrawnWhereTheMarksSay) {
    RulerFrame frame;
    // The pointer at unturned canvas point (321, 77).
    frame.show(pictureView(), ViewPoint{321, 77});
    const QImage top = frame.top->grab().toImage();
    const QImage left = frame.left->grab().toImage();

    // Top ruler: the tick of "0" at 150.25 runs 55% of the way across, the
    // minor tick at 170.25 only 22%; between them nothing.
    EXPECT_TRUE(inkedColour(rulerColourAt(top, 150, 12)));
    EXPECT_FALSE(inkedColour(rulerColourAt(top, 170, 12)));
    EXPECT_TRUE(inkedColour(rulerColourAt(top, 170, 16)));
    EXPECT_FALSE(inkedColour(rulerColourAt(top, 160, 16)));
    // Its label "-100" is written right of its tick at 50.25.
    bool written = false;
    for (double x = 53; x < 70; ++x)
        for (double y = 1; y < 10; ++y) written = written || inkedColour(rulerColourAt(top, x, y));
    EXPECT_TRUE(written);
    // The pointer's line, across the whole ruler.
    EXPECT_EQ(rulerColourAt(top, 321, 2), Theme::blue());
    EXPECT_EQ(rulerColourAt(top, 321, 14), Theme::blue());
    // The rule along the canvas side.
    EXPECT_EQ(rulerColourAt(top, 20, 17), Theme::line());

    // Left ruler: ticks are horizontal, the "0" tick at 100.25.
    EXPECT_TRUE(inkedColour(rulerColourAt(left, 12, 100)));
    EXPECT_FALSE(inkedColour(rulerColourAt(left, 12, 110)));
    EXPECT_EQ(rulerColourAt(left, 4, 77), Theme::blue());
    EXPECT_EQ(rulerColourAt(left, 17, 10), Theme::line());
}

TEST(Rulers, FollowTheViewsRotation) {
    RulerFrame frame;
    ViewState view = pictureView();
    ASSERT_TRUE(view.rotateTo(90));
    frame.show(view);
    // Turned a quarter, the top ruler counts document y, downward to the
    // left: 400 at its start.
    const auto top = frame.top->drawing();
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->countsY);
    ASSERT_FALSE(top->labels.empty());
    EXPECT_EQ(top->labels.back().text, "400");
    EXPECT_EQ(top->labels.back().origin, QPointF(3.25, 1));
    EXPECT_EQ(top->labels.front().text, "-200");
    const auto left = frame.left->drawing();
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->countsY);
}

TEST(Rulers, AGuideDraggedOutOfARulerMakesOneTitledStep) {
    struct Case {
        const char* name;
        bool fromLeft;
        double angle;
        QPointF release; // canvas point as seen on screen
        std::optional<Guide> made;
    };
    const Case cases[] = {
        // Rounded to a whole pixel.
        {"left ruler", true, 0, {180.4, 200}, Guide{true, 30}},
        // Pulled onto the picture's centre line, 3 pixels away.
        {"top ruler, snapped", false, 0, {300, 147}, Guide{false, 50}},
        // Turned a quarter, the top ruler counts y and gives a vertical guide.
        {"top ruler, turned", false, 90, {300, 180}, Guide{true, 130}},
        // Let go over the ruler: nothing made.
        {"released outside", true, 0, {-6, 200}, std::nullopt},
    };
    for (const Case& c : cases) {
        RulerFrame frame;
        ViewState view = pictureView();
        view.rotateTo(c.angle);
        frame.show(view);
        Document doc(200, 100);
        doc.history().reset("Open");
        std::vector<std::string> commits;
        std::vector<std::optional<Guide>> previews;
        RulerGuideHooks hooks;
        hooks.document = [&doc] { return &doc; };
        hooks.preview = [&previews](const std::optional<Guide>& g) { previews.push_back(g); };
        hooks.commit = [&](const std::string& title) {
            commits.push_back(title);
            doc.history().commit(title);
        };
        RulerView* ruler = c.fromLeft ? frame.left : frame.top;
        ruler->hooks = hooks;

        dragGuideOut(ruler, frame.canvas, c.release);

        ASSERT_EQ(previews.size(), 3u) << c.name;
        // First a guide with no place yet, then the dragged one, then none.
        ASSERT_TRUE(previews[0]) << c.name;
        EXPECT_TRUE(std::isnan(previews[0]->at)) << c.name;
        EXPECT_FALSE(previews[2]) << c.name;
        EXPECT_FALSE(ruler->dragged()) << c.name;
        if (c.made) {
            EXPECT_EQ(previews[1], c.made) << c.name;
            EXPECT_EQ(doc.guides, std::vector<Guide>{*c.made}) << c.name;
            EXPECT_EQ(commits, std::vector<std::string>{"New Guide"}) << c.name;
            EXPECT_EQ(doc.history().undoTitle(), "New Guide") << c.name;
            ASSERT_TRUE(doc.history().undo()) << c.name;
            EXPECT_TRUE(doc.guides.empty()) << c.name;
        } else {
            EXPECT_TRUE(doc.guides.empty()) << c.name;
            EXPECT_TRUE(commits.empty()) << c.name;
            EXPECT_FALSE(doc.history().canUndo()) << c.name;
        }
    }
}

TEST(Rulers, AGuideDraggedWhileGuidesAreHiddenShowsThemAgain) {
    KeptViewSetting kept("view.guides");
    Prefs::set("view.guides", 0);
    RulerFrame frame;
    frame.show(pictureView());
    Document doc(200, 100);
    bool previewed = false;
    frame.left->hooks.document = [&doc] { return &doc; };
    frame.left->hooks.preview = [&](const std::optional<Guide>& g) {
        previewed = previewed || (g && std::isfinite(g->at));
    };
    dragGuideOut(frame.left, frame.canvas, {250, 50});
    EXPECT_TRUE(previewed);
    EXPECT_EQ(doc.guides, (std::vector<Guide>{Guide{true, 100}}));
    EXPECT_GE(Prefs::get("view.guides", 0), 0.5);
}

TEST(Rulers, OnlyTheLeftButtonAndADocumentStartADrag) {
    RulerFrame frame;
    frame.show(pictureView());
    Document doc(200, 100);
    Document* shown = nullptr;
    frame.top->hooks.document = [&shown] { return shown; };
    sendMouse(frame.top, QEvent::MouseButtonPress, {30, 9}, Qt::LeftButton);
    EXPECT_FALSE(frame.top->dragged());
    shown = &doc;
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(30, 9), frame.top->mapToGlobal(QPointF(30, 9)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(frame.top, &right);
    EXPECT_FALSE(frame.top->dragged());
    sendMouse(frame.top, QEvent::MouseButtonPress, {30, 9}, Qt::LeftButton);
    EXPECT_TRUE(frame.top->dragged());
}

TEST(Rulers, InAPictureWindowADraggedGuideIsTheDocumentsUndoStep) {
    PictureDocument* d =
        AppTests::openInWindow(std::make_unique<PictureDocument>(PictureDocument::blank(300, 200, 72, 0xFFFFFFFF)));
    PictureWindowController* w = d->pictureController();
    ASSERT_TRUE(w && w->leftRuler && w->canvas);
    AppTests::settle();
    // The picture's centre, where the guide snaps.
    const QPointF centre = w->canvas->toView(QPointF(150, 100));
    dragGuideOut(w->leftRuler, w->canvas, centre);
    EXPECT_EQ(w->doc().guides, (std::vector<Guide>{Guide{true, 150}}));
    EXPECT_EQ(w->doc().history().undoTitle(), "New Guide");
    AppTests::closeAllPictures();
}

// New Guide dialog

namespace {

struct GuideAnswer {
    int orientation = 0;
    std::optional<std::string> text; // none keeps the field as it starts
    bool add = true;
};

struct DialogRun {
    std::optional<Guide> guide;
    std::string initialText;
    std::string initialOrientation;
};

DialogRun runGuideDialog(int64_t height, const GuideAnswer& answer) {
    DialogRun out;
    UIAnswers::prepared<NewGuideDialog::Prepare>() = [&](NewGuideDialog::Form& form) {
        out.initialText = form.position->text().toStdString();
        out.initialOrientation = form.orientation->currentText().toStdString();
        form.orientation->setCurrentIndex(answer.orientation);
        if (answer.text) form.position->setText(QString::fromStdString(*answer.text));
        if (answer.add)
            form.add();
        else
            form.cancel();
    };
    out.guide = NewGuideDialog::run(height);
    UIAnswers::prepared<NewGuideDialog::Prepare>() = nullptr;
    return out;
}

} // namespace

TEST(NewGuideDialog, StartsAcrossAtHalfTheHeight) {
    const DialogRun run = runGuideDialog(801, {0, std::nullopt, false});
    EXPECT_EQ(run.initialText, "400");
    EXPECT_EQ(run.initialOrientation, "Across (horizontal)");
    EXPECT_FALSE(run.guide);
}

TEST(NewGuideDialog, ReadsThePositionAndRefusesTextThatIsNoNumberWithoutAWord) {
    struct Case {
        GuideAnswer answer;
        std::optional<Guide> guide;
    };
    const Case cases[] = {
        {{1, "12,5"}, Guide{true, 12.5}},
        {{0, " 12.5 "}, Guide{false, 12.5}},
        {{0, std::nullopt}, Guide{false, 50}},
        // Out of the picture: the window clamps it.
        {{1, "-30"}, Guide{true, -30}},
        {{1, "abc"}, std::nullopt},
        {{1, "12px"}, std::nullopt},
        {{1, ""}, std::nullopt},
        {{1, "inf"}, std::nullopt},
        {{1, "12,5", false}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string text = c.answer.text.value_or("(as it starts)");
        UIAnswers::queued = {1};
        UIAnswers::asked.clear();
        EXPECT_EQ(runGuideDialog(100, c.answer).guide, c.guide) << text;
        // Nothing is said, so no question took the waiting answer.
        EXPECT_EQ(UIAnswers::queued.size(), 1u) << text;
        EXPECT_TRUE(UIAnswers::asked.empty()) << text;
    }
    UIAnswers::queued.clear();
}

TEST(NewGuideDialog, ReadsADecimalCommaOrPointUnderACommaLocale) {
    const std::string was = std::setlocale(LC_ALL, nullptr);
    const QLocale qtWas;
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto comma = runGuideDialog(100, {1, "12,5"}).guide;
    const auto point = runGuideDialog(100, {0, "12.5"}).guide;
    std::setlocale(LC_ALL, was.c_str());
    QLocale::setDefault(qtWas);
    EXPECT_EQ(comma, (Guide{true, 12.5}));
    EXPECT_EQ(point, (Guide{false, 12.5}));
}
