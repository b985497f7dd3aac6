// Artboards: what New Artboard proposes and where it puts a board, Artboard
// from Layers, the file names of the export and the files it writes, and the
// three commands through a real window.

#include "AppTestSupport.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/ArtboardDialogs.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/ArtboardCommands.hpp"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace vintor::AppTests {

namespace {

namespace fs = std::filesystem;

// Takes a fresh id from doc but leaves adding the layer to the caller, which may want it inside a
// group or board. An empty rectangle gives a layer without pixels.
std::shared_ptr<RasterLayer> boardTestRaster(Document& doc, const std::string& name, const RectI& filled,
                                             uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    if (!filled.isEmpty()) layer->pixels->fill(filled, colour);
    return layer;
}

// Unlike boardTestRaster, this adds the board to the document, on top of the layers already there.
// An assignment to doc.layers must therefore come before the call, or it would drop the board.
std::shared_ptr<GroupLayer> boardTestBoard(Document& doc, const std::string& name, const RectI& box) {
    auto board = std::make_shared<GroupLayer>();
    board->id = doc.newId();
    board->name = name;
    board->frame = std::make_shared<FrameSpec>();
    board->frame->x = double(box.x);
    board->frame->y = double(box.y);
    board->frame->w = double(box.w);
    board->frame->h = double(box.h);
    board->frame->artboard = true;
    // Made once from the frame and the canvas as they are now. Tests that change the frame
    // afterwards leave this mask as it was.
    board->mask = board->frame->mask(doc.width(), doc.height());
    doc.layers.push_back(board);
    return board;
}

std::vector<std::string> boardTestNames(const std::vector<LayerPtr>& layers) {
    std::vector<std::string> names;
    for (const auto& layer : layers) names.push_back(layer->name);
    return names;
}

} // namespace

TEST(Artboards, NextNameCountsDistinctNamesAndSkipsThoseInUseWhateverTheirCase) {
    // The number starts at one more than the count of distinct names, ignoring case, and goes up
    // while the name is taken. "Artboard 1" and "artboard 3" make two, so 3 is tried, found in
    // use, and 4 is the answer. "Front" and "front" count as one name, which gives 2.
    const struct {
        std::vector<std::string> boards;
        std::string next;
    } cases[] = {
        {{}, "Artboard 1"},
        {{"Artboard 1", "artboard 3"}, "Artboard 4"},
        {{"ARTBOARD 2"}, "Artboard 3"},
        {{"Front", "front"}, "Artboard 2"},
        {{"Front", "Back"}, "Artboard 3"},
    };
    for (const auto& c : cases) {
        Document doc(100, 100);
        for (const auto& name : c.boards) boardTestBoard(doc, name, {0, 0, 10, 10});
        EXPECT_EQ(Artboards::nextName(doc), c.next) << c.boards.size();
    }
}

TEST(Artboards, SizesAreWholeNumbersFromOneTo30000) {
    using Size = std::optional<std::pair<int64_t, int64_t>>;
    // Blanks around a number and one leading plus are accepted. A fraction, a second sign, an
    // empty field or a value outside 1 to 30000 in either field refuses the pair, and digits too
    // many for 64 bits must be refused too, not wrapped into range.
    const struct {
        const char* w;
        const char* h;
        Size size;
    } cases[] = {
        {" 300 ", "\t200", std::pair<int64_t, int64_t>{300, 200}},
        {"+20", "1", std::pair<int64_t, int64_t>{20, 1}},
        {"30000", "30000", std::pair<int64_t, int64_t>{30000, 30000}},
        {"0", "10", std::nullopt},
        {"30001", "10", std::nullopt},
        {"12.5", "10", std::nullopt},
        {"", "10", std::nullopt},
        {"10", "-5", std::nullopt},
        {"+-5", "10", std::nullopt},
        {"99999999999999999999999", "10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Artboards::size(c.w, c.h), c.size) << c.w << " x " << c.h;
}

TEST(Artboards, TheDialogProposesTheNextNameTheFirstBoardsSizeAndABackground) {
    Document empty(1000, 800);
    empty.layers.push_back(boardTestRaster(empty, "Empty", {}, 0));
    // A layer without pixels does not count as painted, so the proposal is the canvas size with
    // background 0, the same as for a document with nothing in it.
    EXPECT_EQ(Artboards::asked(empty), (NewArtboardAsk{"Artboard 1", 1000, 800, 0}));

    // A painted layer deep in a collapsed group asks for a transparent board.
    Document painted(1000, 800);
    auto group = std::make_shared<GroupLayer>();
    group->expanded = false;
    // One half-transparent pixel is enough to count as painted, and the group being collapsed must
    // not hide it from the search.
    group->children.push_back(boardTestRaster(painted, "Dot", {5, 5, 1, 1}, 0x80FF0000));
    painted.layers.push_back(group);
    EXPECT_EQ(Artboards::asked(painted), (NewArtboardAsk{"Artboard 1", 1000, 800, 2}));

    // With boards, the uppermost gives the size, rounded, and White.
    boardTestBoard(painted, "Lower", {0, 0, 300, 200});
    auto upper = boardTestBoard(painted, "Upper", {400, 0, 640, 480});
    // 639.6 is proposed as 640. The two boards already there make the next name Artboard 3, and
    // the background goes back to 0 although the painted layer is still in the document.
    upper->frame->w = 639.6;
    EXPECT_EQ(Artboards::asked(painted), (NewArtboardAsk{"Artboard 3", 640, 480, 0}));
}

TEST(Artboards, NewBoardsStandInARow100PixelsApartAndGrowTheCanvas) {
    Document doc(300, 700);
    doc.layers.push_back(boardTestRaster(doc, "Photo", {0, 0, 300, 700}, 0xFF336699));
    // Set so that the checks below can see add clear them: the new board must end up as the sole
    // choice, with mask editing off.
    doc.picked = {doc.layers.front()->id};
    doc.editMask = true;

    const Artboards::Made first = Artboards::add(doc, "One", 500, 500, 0xFFFFFFFF);
    ASSERT_TRUE(first.board) << first.refusal;
    EXPECT_TRUE(first.grown);
    // With no board to stand beside, the first one starts at (0, 0). The canvas widens from 300 to
    // 500, while its 700 rows already hold the board.
    EXPECT_EQ(first.board->frame->box(), RectI(0, 0, 500, 500));
    EXPECT_EQ(doc.canvas(), RectI(0, 0, 500, 700)) << "the height was already enough";
    EXPECT_EQ(doc.layers.back(), first.board);
    EXPECT_EQ(doc.active, first.board);
    EXPECT_TRUE(doc.picked.empty());
    EXPECT_FALSE(doc.editMask);

    const Artboards::Made second = Artboards::add(doc, "Two", 500, 300, 0xFF000000);
    ASSERT_TRUE(second.board);
    // The first board ends at 500, so the next starts at 500 + 100 = 600 and the canvas has to
    // reach 600 + 500 = 1100.
    EXPECT_EQ(second.board->frame->box(), RectI(600, 0, 500, 300));
    EXPECT_EQ(doc.canvas(), RectI(0, 0, 1100, 700));
    EXPECT_EQ(doc.layers.back(), second.board);

    // A board whose right edge is not whole counts from the next whole pixel.
    second.board->frame->w = 499.2;
    const Artboards::Made third = Artboards::add(doc, "Three", 10, 10, 0);
    ASSERT_TRUE(third.board);
    EXPECT_EQ(third.board->frame->x, 1200);
    EXPECT_TRUE(third.board->children.empty()) << "a transparent board is empty";

    // The black board: a Background of its colour over exactly its rectangle,
    // and a mask that hides what lies outside it.
    ASSERT_EQ(second.board->children.size(), 1u);
    const auto* back = second.board->children.front()->as<RasterLayer>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "Background");
    EXPECT_EQ(back->pixels->bounds(), RectI(600, 0, 500, 300));
    EXPECT_EQ(back->pixels->get(700, 100), 0xFF000000u);
    ASSERT_TRUE(second.board->mask);
    // The low byte of a mask pixel tells shown from hidden. The points sit right at the edges:
    // column 600 is the board's first and 599 is just outside, while row 300 is the first below
    // rows 0 to 299.
    EXPECT_EQ(second.board->mask->get(600, 0) & 0xFF, 255u);
    EXPECT_EQ(second.board->mask->get(599, 0) & 0xFF, 0u);
    EXPECT_EQ(second.board->mask->get(700, 300) & 0xFF, 0u);
    EXPECT_EQ(second.board->frame->back, 0xFF000000u);
    // Board and background each need an id of their own, since picked refers to layers by id.
    EXPECT_NE(first.board->id, second.board->id);
    EXPECT_NE(back->id, second.board->id);
}

TEST(Artboards, ACanvasOverFourHundredMillionPixelsIsRefusedAndNothingChanges) {
    Document doc(100, 100);
    // 20000 by 20000 is exactly 400 million pixels, so the limit itself is still allowed. A second
    // such board would start at 20100 and need a canvas of 40100 by 20000, about 802 million.
    ASSERT_TRUE(Artboards::add(doc, "A", 20000, 20000, 0).board);
    EXPECT_EQ(doc.canvas(), RectI(0, 0, 20000, 20000));
    // Comparing the id counter shows that the refusal comes before ids are taken for the board or
    // its background.
    const int64_t ids = doc.nextId;
    const Artboards::Made refused = Artboards::add(doc, "B", 20000, 20000, 0xFFFFFFFF);
    EXPECT_FALSE(refused.board);
    EXPECT_EQ(refused.refusal, Artboards::tooBigMessage);
    EXPECT_EQ(doc.canvas(), RectI(0, 0, 20000, 20000));
    EXPECT_EQ(doc.layers.size(), 1u);
    EXPECT_EQ(doc.nextId, ids);

    // A board read from a file with edges that are not finite, or far away, never
    // makes an unbounded canvas.
    Document odd(100, 100);
    auto far = boardTestBoard(odd, "Far", {0, 0, 10, 10});
    // This is far beyond what a 64-bit integer holds, so the edge has to be judged while it is
    // still a floating-point number.
    far->frame->x = 1e300;
    EXPECT_EQ(Artboards::add(odd, "Next", 10, 10, 0).refusal, Artboards::tooBigMessage);
    far->frame->x = std::nan("");
    // A board whose position is not a number is passed over when the row is measured, so the new
    // board starts at 0 as if it were the first.
    const Artboards::Made beside = Artboards::add(odd, "Next", 10, 10, 0);
    ASSERT_TRUE(beside.board);
    EXPECT_EQ(beside.board->frame->x, 0);
}

TEST(Artboards, ABoardFromLayersFitsThemAndTakesTheUpperOnesPlace) {
    Document doc(300, 200);
    auto bottom = boardTestRaster(doc, "Bottom", {0, 0, 300, 200}, 0xFF808080);
    auto group = std::make_shared<GroupLayer>();
    group->id = doc.newId();
    group->name = "Group";
    auto lower = boardTestRaster(doc, "Lower", {10, 20, 30, 30}, 0xFFFF0000);
    auto between = boardTestRaster(doc, "Between", {0, 0, 5, 5}, 0xFF00FF00);
    auto upper = boardTestRaster(doc, "Upper", {60, 40, 50, 30}, 0xFF0000FF);
    group->children = {lower, between, upper};
    // The layers are assigned before the old board is made, because boardTestBoard appends to this
    // list.
    doc.layers = {bottom, group};
    auto board = boardTestBoard(doc, "Old board", {200, 0, 50, 50});
    doc.active = upper;
    // The old board is picked along with Lower to show that boards are passed over: it is neither
    // moved into the new one nor counted in its size.
    doc.picked = {lower->id, board->id};

    const Artboards::Made made = Artboards::fromLayers(doc);
    ASSERT_TRUE(made.board) << made.refusal;
    // Lower spans x 10 to 40 and y 20 to 50, and Upper spans x 60 to 110 and y 40 to 70. Together
    // they span 10 to 110 and 20 to 70, which is 100 by 50 at (10, 20).
    EXPECT_EQ(made.board->frame->box(), RectI(10, 20, 100, 50));
    EXPECT_TRUE(made.board->frame->artboard);
    EXPECT_EQ(made.board->name, "Artboard 2");
    EXPECT_EQ(boardTestNames(made.board->children), (std::vector<std::string>{"Background", "Lower", "Upper"}));
    EXPECT_EQ(made.board->children.front()->bounds(), RectI(10, 20, 100, 50));
    // Between lies among the chosen layers but was not picked, so it stays in the group. The new
    // board takes Upper's place, inside the group and above Between.
    EXPECT_EQ(boardTestNames(group->children), (std::vector<std::string>{"Between", "Artboard 2"}));
    EXPECT_EQ(boardTestNames(doc.layers), (std::vector<std::string>{"Bottom", "Group", "Old board"}));
    EXPECT_EQ(doc.active, made.board);
    EXPECT_TRUE(doc.picked.empty());
    EXPECT_EQ(doc.canvas(), RectI(0, 0, 300, 200)) << "the canvas keeps its size";

    // Only boards, or only empty layers, picked: refused without a change.
    doc.active = board;
    doc.picked = {};
    EXPECT_EQ(Artboards::fromLayers(doc).refusal, Artboards::nothingPickedMessage);
    auto empty = boardTestRaster(doc, "Empty", {}, 0);
    doc.layers.push_back(empty);
    doc.active = empty;
    EXPECT_EQ(Artboards::fromLayers(doc).refusal, Artboards::nothingPickedMessage);
    EXPECT_EQ(doc.layers.size(), 4u);
}

TEST(Artboards, FileNamesAreDeduplicatedIgnoringCaseAndEmptyNamesBecomeArtboard) {
    std::vector<Artboards::Item> items;
    for (const char* name : {"Front", "front", "FRONT", "", " \t ", "a/b", "\u00C9t\u00E9", "\u00E9T\u00C9"})
        items.push_back({nullptr, {}, name});
    // Names are compared without regard to case, accented letters included, but written as given.
    // The number counts earlier uses in list order, so the third Front gets (3). A slash becomes
    // an underscore, and names that are empty or blank share the stem Artboard.
    EXPECT_EQ(Artboards::fileStems(items, "Poster"),
              (std::vector<std::string>{"Poster_Front", "Poster_front (2)", "Poster_FRONT (3)", "Poster_Artboard",
                                        "Poster_Artboard (2)", "Poster_a_b", "Poster_\u00C9t\u00E9",
                                        "Poster_\u00E9T\u00C9 (2)"}));
}

// Two boards whose names differ just in case lie over a green layer. Their contents reach past
// their frames, so a wrong crop, a leak from below or a name clash would show in the files.
class ArtboardExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        doc = std::make_shared<Document>(400, 100, 144);
        doc->layers.push_back(boardTestRaster(*doc, "Under", {0, 0, 400, 100}, 0xFF00FF00));
        front = boardTestBoard(*doc, "Front", {0, 0, 100, 50});
        // Red covers the whole 400 by 100 canvas, so cutting it to 100 by 50 is left to the board.
        front->children.push_back(boardTestRaster(*doc, "Red", {0, 0, 400, 100}, 0xFFFF0000));
        back = boardTestBoard(*doc, "front", {200, 10, 60, 40});
        // Blue spans x 190 to 210 and the board starts at 200, so a strip 10 pixels wide remains
        // at the board's left edge, at half opacity.
        back->children.push_back(boardTestRaster(*doc, "Blue", {190, 0, 20, 100}, 0x800000FF));
        back->visible = false;
    }
    fs::path path(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }

    QTemporaryDir folder;
    std::shared_ptr<Document> doc;
    std::shared_ptr<GroupLayer> front, back;
};

TEST_F(ArtboardExport, EachBoardIsWrittenAloneAtItsOwnSizeHiddenOnesToo) {
    CancelToken cancel;
    std::vector<double> steps;
    // Neither of these two folders exists yet, so the export has to make both.
    const fs::path out = path("made/deeper");
    EXPECT_EQ(Artboards::exportTo(*doc, out, "Poster", 0, cancel, [&](double p) { steps.push_back(p); }), 2);
    // Progress is given before each board as the share already done: 0 of 2, then 1 of 2. The
    // value 1 is not reported.
    EXPECT_EQ(steps, (std::vector<double>{0, 0.5}));
    // The upper board in the list takes the plain name.
    const auto upper = ImageFiles::decode(out / "Poster_front.png");
    const auto lower = ImageFiles::decode(out / "Poster_Front (2).png");
    ASSERT_TRUE(upper.bitmap && lower.bitmap);
    EXPECT_EQ(RectI(0, 0, upper.bitmap->w, upper.bitmap->h), RectI(0, 0, 60, 40));
    EXPECT_EQ(RectI(0, 0, lower.bitmap->w, lower.bitmap->h), RectI(0, 0, 100, 50));
    // Only the board's own content: no green from below, nothing outside it.
    EXPECT_EQ((*lower.bitmap)(99, 49), 0xFFFF0000u);
    // File pixel (0, 0) is document point (200, 10), inside the blue strip. Pixel (30, 20) is
    // document point (230, 30), past the strip's end at 210, so it must be fully clear.
    EXPECT_EQ((*upper.bitmap)(0, 0) >> 24, 0x80u) << "the blue stripe, half transparent";
    EXPECT_EQ((*upper.bitmap)(30, 20), 0u) << "transparent where the board has nothing";
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

TEST_F(ArtboardExport, OtherTypesComeFromTheLayerExportTableBroughtWithinIt) {
    CancelToken cancel;
    EXPECT_EQ(Artboards::exportTo(*doc, path(""), "P", 1, cancel), 2);
    const auto jpeg = ImageFiles::decode(path("P_front.jpg"));
    ASSERT_TRUE(jpeg.bitmap);
    // The last pixel of the 60 by 40 picture lies well away from the blue strip. JPEG does not
    // keep colours exactly, so the test asks for nearly white, above 240, and not for 255.
    const uint32_t corner = (*jpeg.bitmap)(59, 39);
    EXPECT_GT(corner & 0xFF, 240u) << "flattened on white";
    EXPECT_GT((corner >> 8) & 0xFF, 240u);
    // 7 lies past the end of the table and is taken as its last type, TIFF. Below, -3 is taken as
    // the first, PNG.
    EXPECT_EQ(Artboards::exportTo(*doc, path(""), "P", 7, cancel), 2);
    EXPECT_TRUE(fs::exists(path("P_Front (2).tif")));
    EXPECT_EQ(Artboards::exportTo(*doc, path(""), "Q", -3, cancel), 2);
    EXPECT_TRUE(fs::exists(path("Q_front.png")));
}

TEST_F(ArtboardExport, ACancelledOrFailingRunKeepsWhatWasWrittenAndADamagedBoardIsAnError) {
    CancelToken cancel;
    // Cancelled before the start, so the run must throw before the first file is written.
    cancel.cancel();
    EXPECT_THROW(Artboards::exportTo(*doc, path("c"), "P", 0, cancel), CancelledError);
    EXPECT_FALSE(fs::exists(path("c/P_front.png")));

    // A folder under a plain file cannot be made.
    std::ofstream(path("plain")) << "x";
    // A cancelled token stays cancelled, so the failures below use a new one. Otherwise cancelling
    // could not be told from the error being tested.
    CancelToken go;
    EXPECT_ANY_THROW(Artboards::exportTo(*doc, path("plain/sub"), "P", 0, go));

    // A board from a damaged file, vast or empty, is refused before anything is drawn.
    front->frame->w = 1e12;
    EXPECT_ANY_THROW(Artboards::exportTo(*doc, path("vast"), "P", 0, go));
    EXPECT_TRUE(fs::exists(path("vast/P_front.png"))) << "the board before it was written";
    front->frame->w = 0;
    EXPECT_ANY_THROW(Artboards::exportTo(*doc, path("none"), "P", 0, go));
}

TEST(ArtboardDrawing, TheOutlineLiesHalfAPointInsideTheBoardWithTheNameAboveIt) {
    Document doc(300, 200);
    auto board = boardTestBoard(doc, "Phone", {20, 40, 100, 50});
    ViewState view;
    // Zoom 2 over backing 2 makes one document pixel one view point, so the pan alone shifts the
    // board: x from 20 + 10 = 30 and y from 40 + 30 = 70, at 100 by 50.
    view.zoom = 2;
    view.backing = 2;
    view.pan = {10, 30};
    QImage image(200, 150, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The braces end the painter before the image is read, as its drawing is complete only
        // then.
        QPainter painter(&image);
        CanvasView::drawArtboard(painter, view, *board);
    }
    const auto white = [&](int x, int y) { return image.pixel(x, y) == 0xFFFFFFFFu; };
    // The board spans view points 30...130 and 70...120.
    EXPECT_FALSE(white(30, 95));
    EXPECT_FALSE(white(80, 70));
    EXPECT_TRUE(white(31, 95)) << "nothing inside the board";
    EXPECT_TRUE(white(29, 95)) << "nothing outside it";
    EXPECT_TRUE(white(80, 121));
    const QColor seen = image.pixelColor(30, 95);
    EXPECT_LT(seen.red(), seen.blue()) << "the grey-blue outline";
    // The shapes of the letters depend on the font, so the test counts inked pixels and does not
    // compare a picture. Stopping 3 rows above the board keeps its outline out of the count.
    int inked = 0;
    for (int y = 0; y < 70 - 3; ++y)
        for (int x = 30; x < 130; ++x) inked += !white(x, y);
    EXPECT_GT(inked, 20) << "the name above the board";
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 70; ++y) ASSERT_TRUE(white(x, y)) << "the name starts at the board's left edge";
}

// The commands through a real window

class ArtboardWindow : public ToolWindowTest {
protected:
    void SetUp() override {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        ExportArtboardsDialog::prepared.clear();
        // The remembered export folder is a stored setting, removed before and after each test so
        // that lastFolder tells of this test's exports alone.
        UserDefaults::standard().remove("exportlayers.folder");
    }
    void TearDown() override {
        // The export must be over before its answers and settings are cleared. The dialog hook is
        // cleared as well, because it captures this fixture.
        ASSERT_TRUE(BusySheet::waitForAll());
        UIAnswers::prepared<NewArtboardDialog::Prepare>() = nullptr;
        ExportArtboardsDialog::prepared.clear();
        UIAnswers::queued.clear();
        UserDefaults::standard().remove("exportlayers.folder");
        ToolWindowTest::TearDown();
    }
    // Each showing of the dialog types the next row (name, width, height,
    // background) and presses OK; with none left it cancels.
    void typeInto(std::vector<std::array<std::string, 4>> rows) {
        // The hook owns the rows and uses them up over several showings, so the lambda is mutable
        // and one call to typeInto can serve a dialog that comes back after a refusal.
        UIAnswers::prepared<NewArtboardDialog::Prepare>() = [this, rows = std::move(rows)](NewArtboardDialog::Form& form) mutable {
            // Recorded before anything is typed, so proposed holds what the dialog itself offered
            // at each showing.
            proposed.push_back({form.name->text().toStdString(), form.width->text().toStdString(),
                                form.height->text().toStdString(),
                                std::to_string(form.background->currentIndex())});
            // Cancelling once the rows are used up ends the asking. Otherwise a dialog that keeps
            // coming back would never be answered.
            if (rows.empty()) return form.cancel();
            form.name->setText(QString::fromStdString(rows.front()[0]));
            form.width->setText(QString::fromStdString(rows.front()[1]));
            form.height->setText(QString::fromStdString(rows.front()[2]));
            form.background->setCurrentIndex(std::stoi(rows.front()[3]));
            rows.erase(rows.begin());
            // The answer to the alert that refused sizes bring.
            UIAnswers::queued = {0};
            form.ok();
        };
    }
    std::vector<std::array<std::string, 4>> proposed;
};

TEST_F(ArtboardWindow, NewArtboardAsksThenMakesOneStepAndRefusedSizesAskAgain) {
    openLayers({}, 200, 150);
    // The first row is refused for its width of 12.5. The second is accepted as 300 by 40, with
    // the blanks and the plus dropped, and its blank name becomes Artboard.
    typeInto({{"  ", "12.5", "10", "0"}, {" \t", " 300 ", "+40", "1"}});
    Commands::run(Cmd::newArtboardDialog, *c);
    settle();
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{Artboards::checkMessage}));
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[0], (std::array<std::string, 4>{"Artboard 1", "200", "150", "0"}));
    EXPECT_EQ(proposed[1][1], "12.5") << "the dialog comes back as typed";
    const auto boards = Artboards::all(*held);
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0]->name, "Artboard");
    EXPECT_EQ(boards[0]->frame->box(), RectI(0, 0, 300, 40));
    EXPECT_EQ(boards[0]->frame->back, 0xFF000000u);
    // The board is wider than the canvas but not as high, so the width grows from 200 to 300 and
    // the height stays 150.
    EXPECT_EQ(held->canvas(), RectI(0, 0, 300, 150));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "New Artboard");

    // Cancel makes nothing.
    UIAnswers::queued.clear();
    typeInto({});
    Commands::run(Cmd::newArtboardDialog, *c);
    EXPECT_EQ(steps(), 1);
}

TEST_F(ArtboardWindow, RefusalsGoToTheStatusBarWithoutAStep) {
    openLayers({}, 200, 150);
    // Takes up the full 400 million pixels allowed, so a second board of this size cannot fit.
    // That refusal must not add to the one step made here.
    ASSERT_TRUE(ArtboardMenu::newArtboard(*c, "Big", 20000, 20000, 0));
    EXPECT_FALSE(ArtboardMenu::newArtboard(*c, "Bigger", 20000, 20000, 0));
    EXPECT_EQ(message(), Artboards::tooBigMessage);
    EXPECT_EQ(steps(), 1);

    // The picture was opened without layers, so its first layer is the board just made, and a
    // board alone is nothing to make another from.
    held->active = held->layers.front();
    Commands::run(Cmd::artboardFromLayers, *c);
    EXPECT_EQ(message(), Artboards::nothingPickedMessage);
    EXPECT_EQ(steps(), 1);
}

TEST_F(ArtboardWindow, ArtboardFromLayersIsOneStep) {
    openLayers({paintedLayer(20, 10, [](int64_t, int64_t) { return 0xFF102030u; })}, 200, 150);
    Commands::run(Cmd::artboardFromLayers, *c);
    ASSERT_EQ(Artboards::all(*held).size(), 1u);
    // The painted layer is the active one and nothing else is picked, so the board takes its exact
    // bounds.
    EXPECT_EQ(Artboards::all(*held).front()->frame->box(), RectI(0, 0, 20, 10));
    EXPECT_EQ(held->history().undoTitle(), "Artboard from Layers");
    EXPECT_EQ(steps(), 1);
}

TEST_F(ArtboardWindow, ExportWritesEveryBoardAndSaysWhereOrThatThereAreNone) {
    openLayers({}, 200, 150);
    // Without boards the command ends with its message before a folder is needed, so none is
    // prepared yet.
    Commands::run(Cmd::exportArtboardsToFiles, *c);
    EXPECT_EQ(message(), Artboards::noBoardsMessage);

    QTemporaryDir folder;
    ASSERT_TRUE(ArtboardMenu::newArtboard(*c, "Front", 50, 40, 0xFFFFFFFF));
    const fs::path out = fs::path(folder.path().toStdString()) / "boards";
    // Serves as the answer of the folder dialog. The folder boards does not exist yet, so the
    // export also has to make it.
    ExportArtboardsDialog::prepared = {out};
    Commands::run(Cmd::exportArtboardsToFiles, *c);
    // The files are written while a busy sheet is up, so the message, the remembered folder and
    // busy are checked once the run has ended and its last events are handled.
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_EQ(message(), "Exported 1 artboard to " + out.string() + ".");
    EXPECT_TRUE(fs::exists(out / "Untitled_Front.png")) << "the prefix is the picture's name";
    EXPECT_EQ(LayerExport::lastFolder(), out.string());
    EXPECT_FALSE(c->busy);

    ASSERT_TRUE(ArtboardMenu::newArtboard(*c, "Back", 50, 40, 0));
    // Called with the folder directly, without the dialog. Front is written again into the same
    // folder and counted, so the message says 2 and uses the plural.
    ArtboardMenu::exportArtboards(*c, out);
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_EQ(message(), "Exported 2 artboards to " + out.string() + ".");

    // A folder that cannot be made: the alert, nothing remembered.
    std::ofstream(out / "plain") << "x";
    UIAnswers::queued = {0};
    ArtboardMenu::exportArtboards(*c, out / "plain" / "sub");
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{Artboards::failedMessage}));
    EXPECT_EQ(LayerExport::lastFolder(), out.string());
}

} // namespace vintor::AppTests
