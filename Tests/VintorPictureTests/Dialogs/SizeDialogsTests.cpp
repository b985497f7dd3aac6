// The Image Size and Canvas Size dialogs through prepared answers and the
// tests' hands: their texts, limits, proportions, anchor and asking again.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Dialogs/SizeDialogs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>

namespace vintor::AppTests {

namespace {

// The queue, the record of what was asked and the two form hooks are static state shared by all
// the tests here, so the fixture empties them around each test and no answer or hook leaks into
// the next one.
class SizeDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    // The hooks are lambdas that mostly capture a test's locals by reference. They must go before
    // the next test opens a dialog, or it would call into variables that no longer exist.
    void TearDown() override {
        clear();
        UIAnswers::prepared<SizeDialogs::PrepareImageSize>() = nullptr;
        UIAnswers::prepared<SizeDialogs::PrepareCanvasSize>() = nullptr;
    }
    // Leaves the form hooks alone, so a test may call this halfway through to start a new round of
    // questions.
    static void clear() {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    using Asked = std::vector<std::string>;
};

// Told when either field fails by itself. The two texts below are for fields that each pass but
// whose product is too large.
constexpr const char* sizeDlgWhole = "Width and height must be whole numbers from 1 to 30,000.";
constexpr const char* sizeDlgPicture = "That picture would be too big.";
constexpr const char* sizeDlgCanvas = "That canvas would be too big.";

// Types into a field as the user would, one key at a time.
void sizeDlgType(QLineEdit* field, const char* text) {
    // Key clicks raise the field's edit signals once per key, as typing does, which setText would
    // not. A test therefore also sees what the dialog does on the half-typed text.
    field->clear();
    QTest::keyClicks(field, text);
}

} // namespace

TEST_F(SizeDialogsTest, FieldTextsMustBeWholeNumbersWithinTheLimits) {
    struct Case {
        const char* width;
        const char* height;
        const char* picture; // nullptr: accepted
        const char* canvas;
    };
    // Each side is checked first, then the product: 20000 x 20000 is exactly 400,000,000 and
    // passes, while 30000 x 13334 is 400,020,000 and is refused although both sides are within
    // 30,000. Blanks, separators and a second sign are refused, not trimmed or skipped.
    const Case cases[] = {
        {"30000", "1", nullptr, nullptr},
        {"+40", "30", nullptr, nullptr},
        {"20000", "20000", nullptr, nullptr}, // exactly 400,000,000 pixels
        {"30000", "13334", sizeDlgPicture, sizeDlgCanvas},
        {"30000", "30000", sizeDlgPicture, sizeDlgCanvas},
        {"0", "10", sizeDlgWhole, sizeDlgWhole},
        {"30001", "10", sizeDlgWhole, sizeDlgWhole},
        {"10", "-5", sizeDlgWhole, sizeDlgWhole},
        {"12.5", "10", sizeDlgWhole, sizeDlgWhole},
        {"", "10", sizeDlgWhole, sizeDlgWhole},
        {" 10", "10", sizeDlgWhole, sizeDlgWhole},
        {"10 ", "10", sizeDlgWhole, sizeDlgWhole},
        {"1,000", "10", sizeDlgWhole, sizeDlgWhole},
        {"+-10", "10", sizeDlgWhole, sizeDlgWhole},
        {"0x10", "10", sizeDlgWhole, sizeDlgWhole},
        {"10", "99999999999999999999", sizeDlgWhole, sizeDlgWhole},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.width) + " x " + k.height);
        // The last argument changes only the wording of the refusal for too many pixels; the
        // limits are the same for both dialogs.
        const auto picture = SizeDialogs::refusal(k.width, k.height, false);
        const auto canvas = SizeDialogs::refusal(k.width, k.height, true);
        EXPECT_EQ(picture.value_or("accepted"), k.picture ? k.picture : "accepted");
        EXPECT_EQ(canvas.value_or("accepted"), k.canvas ? k.canvas : "accepted");
    }
}

TEST_F(SizeDialogsTest, WholeNumbersTakeOneSignAndTheSixtyFourBitRange) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    // The parser knows nothing of the dialogs' limits, so negative numbers pass here. One step
    // beyond either end of the 64-bit range gives no value instead of wrapping round, and leading
    // zeros do not change the base.
    const Case cases[] = {
        {"+40", 40},
        {"-3", -3},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"--4", std::nullopt},
        {"4-", std::nullopt},
        {"\xD9\xA3", std::nullopt}, // an Arabic-Indic three
    };
    for (const Case& k : cases) EXPECT_EQ(SizeDialogs::wholeNumber(k.text), k.value) << k.text;
}

TEST_F(SizeDialogsTest, PreparedImageSizeAnswersGiveTheNumbersAndTheKernel) {
    const Document doc(400, 300);
    // In the order of the dialog's Resample items, so that the item's index is also the index
    // here.
    const Resampling kernels[] = {Resampling::bicubic, Resampling::lanczos, Resampling::bilinear, Resampling::nearest};
    for (int64_t item = 0; item < 4; ++item) {
        // Answers are taken in the order the dialog asks: 0 for OK, then width, height and the
        // Resample item. For 400 x 300 a width of 80 would go with a height of 60, so 61 shows
        // that the proportions are not applied.
        UIAnswers::queued = {0, 80, 61, item};
        const auto answer = SizeDialogs::imageSize(doc, nullptr);
        ASSERT_TRUE(answer);
        // Prepared numbers stand as given, whatever the proportions.
        EXPECT_EQ(answer->width, 80);
        EXPECT_EQ(answer->height, 61);
        EXPECT_EQ(answer->quality, kernels[item]);
    }
    // No item chosen reads as the first.
    UIAnswers::queued = {0, 80, 60, 9};
    EXPECT_EQ(SizeDialogs::imageSize(doc, nullptr)->quality, Resampling::bicubic);
    // Answers left out keep the fields as they were: the picture's own size.
    clear();
    UIAnswers::queued = {0};
    const auto same = SizeDialogs::imageSize(doc, nullptr);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 400);
    EXPECT_EQ(same->height, 300);
    // Only the dialog itself is on record: a field with no answer left in the queue is not noted
    // as asked.
    EXPECT_EQ(UIAnswers::asked, Asked{"Image Size"});
    // Cancel gives none.
    clear();
    // For the dialog's own question 0 is OK and 1 is Cancel.
    UIAnswers::queued = {1};
    EXPECT_FALSE(SizeDialogs::imageSize(doc, nullptr));
    EXPECT_EQ(UIAnswers::asked, Asked{"Image Size"});
}

TEST_F(SizeDialogsTest, RefusedNumbersAreToldAndAskedAgainUntilValidOrCancelled) {
    const Document doc(400, 300);
    // First round: OK, 30000 x 13334, item 0, which is 400,020,000 pixels and refused. The next 0
    // closes the message. Second round: OK, 20000 x 20000, item 3, which is just within the limit.
    UIAnswers::queued = {0, 30'000, 13'334, 0, 0, 0, 20'000, 20'000, 3};
    const auto answer = SizeDialogs::imageSize(doc, nullptr);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->width, 20'000);
    EXPECT_EQ(answer->height, 20'000);
    EXPECT_EQ(answer->quality, Resampling::nearest);
    EXPECT_EQ(UIAnswers::asked, (Asked{"Image Size", "Width", "Height", "Resample", "Please check the numbers.",
                                       "Image Size", "Width", "Height", "Resample"}));
    clear();
    // OK, width 0, height 10, anchor cell 4; then 0 closes the message about the width, and 1
    // cancels the dialog when it comes back.
    UIAnswers::queued = {0, 0, 10, 4, 0, 1};
    EXPECT_FALSE(SizeDialogs::canvasSize(doc, nullptr));
    // After Cancel the fields are not asked for again, so the record ends with the dialog's title.
    EXPECT_EQ(UIAnswers::asked,
              (Asked{"Canvas Size", "Width", "Height", "Anchor", "Please check the numbers.", "Canvas Size"}));
}

TEST_F(SizeDialogsTest, AfterARefusalTheFieldsStillHoldTheUsersText) {
    const Document doc(400, 300);
    struct Case {
        const char* width;
        const char* height;
    };
    // The first three fail as text. The last has two valid sides and fails on the product, so both
    // kinds of refusal must bring the text back unchanged.
    for (const Case& k : {Case{"12.5", "30"}, Case{"", "30"}, Case{" 40", "30"}, Case{"30000", "13334"}}) {
        SCOPED_TRACE(k.width);
        clear();
        std::vector<std::pair<std::string, std::string>> shown;
        // The hook runs each time the form comes up, also after a refusal. It notes the fields
        // before touching them, so the second entry is what the dialog itself put back.
        UIAnswers::prepared<SizeDialogs::PrepareImageSize>() = [&](SizeDialogs::ImageSizeForm& form) {
            shown.emplace_back(form.width->text().toStdString(), form.height->text().toStdString());
            // Ends the second showing; without it the same refused text would be entered for ever.
            if (shown.size() > 1) return form.cancel();
            // With the proportions off, neither field is rewritten from the other and both texts
            // stay as set.
            form.keep->setChecked(false);
            form.width->setText(k.width);
            form.height->setText(k.height);
            UIAnswers::queued = {0}; // the refusal's OK
            form.ok();
        };
        EXPECT_FALSE(SizeDialogs::imageSize(doc, nullptr));
        // The hook works the form directly with an empty queue, so the dialog's title is not
        // recorded, only the message that took the queued answer.
        EXPECT_EQ(UIAnswers::asked, Asked{"Please check the numbers."});
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0], (std::pair<std::string, std::string>("400", "300")));
        EXPECT_EQ(shown[1], (std::pair<std::string, std::string>(k.width, k.height)));
    }
}

TEST_F(SizeDialogsTest, APlusSignedWidthIsAccepted) {
    const Document doc(400, 300);
    UIAnswers::prepared<SizeDialogs::PrepareCanvasSize>() = [](SizeDialogs::CanvasSizeForm& form) {
        form.width->setText("+40");
        form.ok();
    };
    const auto rect = SizeDialogs::canvasSize(doc, nullptr);
    ASSERT_TRUE(rect);
    // The height was left at 300 and the anchor at the centre, so x is (400 - 40) / 2 = 180. The
    // rectangle is in the old canvas's coordinates.
    EXPECT_EQ(*rect, RectI(180, 0, 40, 300));
    EXPECT_TRUE(UIAnswers::asked.empty());
}

TEST_F(SizeDialogsTest, KeepingTheProportionsWritesOnlyTheOtherField) {
    struct Case {
        int64_t w, h;
        bool keep;
        bool typeWidth;
        const char* typed;
        const char* width;
        const char* height;
    };
    // The other field follows after every key: "50" first gives 3 from "5", then 25. Text that is
    // no number above 0 leaves it as it was, which is why "-4" still shows 100 although the field
    // was emptied and held a lone "-" on the way.
    const Case cases[] = {
        {200, 100, true, true, "50", "50", "25"},
        {1000, 10, true, true, "1", "1", "1"},      // never 0
        {200, 100, true, false, "30", "60", "30"},
        {300, 200, true, true, "5", "5", "3"},      // 3.33 rounds down
        {200, 300, true, true, "3", "3", "5"},      // 4.5 rounds half away from zero
        {200, 100, false, true, "50", "50", "100"}, // off: only the field typed into
        {200, 100, true, true, "5a", "5a", "3"},    // "5" moved it; "5a" is no number
        {200, 100, true, true, "-4", "-4", "100"},  // not above 0
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        const Document doc(k.w, k.h);
        std::pair<std::string, std::string> seen;
        UIAnswers::prepared<SizeDialogs::PrepareImageSize>() = [&](SizeDialogs::ImageSizeForm& form) {
            form.keep->setChecked(k.keep);
            sizeDlgType(k.typeWidth ? form.width : form.height, k.typed);
            // Read while the form is up. The dialog is cancelled and returns nothing, so these
            // copies are all there is to check.
            seen = {form.width->text().toStdString(), form.height->text().toStdString()};
            form.cancel();
        };
        EXPECT_FALSE(SizeDialogs::imageSize(doc, nullptr));
        EXPECT_EQ(seen.first, k.width);
        EXPECT_EQ(seen.second, k.height);
    }
}

TEST_F(SizeDialogsTest, TheAnchorPlacesTheNewCanvas) {
    struct Case {
        int64_t cell;
        int64_t w, h;
        RectI rect;
    };
    // Cells run row by row from 0 at the top left to 8 at the bottom right. A negative x or y adds
    // canvas before the old edge. At a centred side an odd difference is halved towards zero: 100
    // to 103 gives -1, 100 to 101 gives 0, while the right column takes all of it, -3.
    const Case cases[] = {
        {4, 103, 100, RectI(-1, 0, 103, 100)}, {0, 103, 100, RectI(0, 0, 103, 100)},
        {8, 103, 100, RectI(-3, 0, 103, 100)}, {4, 50, 50, RectI(25, 25, 50, 50)},
        {2, 50, 80, RectI(50, 0, 50, 80)},     {6, 120, 40, RectI(0, 60, 120, 40)},
        {5, 99, 101, RectI(1, 0, 99, 101)},    {7, 101, 99, RectI(0, 1, 101, 99)},
    };
    const Document doc(100, 100);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cell);
        // The same rectangle must come out three ways: from the arithmetic alone, from queued
        // answers and from the form's own controls.
        EXPECT_EQ(SizeDialogs::anchored(100, 100, k.w, k.h, k.cell), k.rect);
        UIAnswers::queued = {0, k.w, k.h, k.cell};
        EXPECT_EQ(SizeDialogs::canvasSize(doc, nullptr), k.rect);
        // Through the grid's buttons as the user presses them.
        UIAnswers::prepared<SizeDialogs::PrepareCanvasSize>() = [&](SizeDialogs::CanvasSizeForm& form) {
            form.width->setText(QString::number(k.w));
            form.height->setText(QString::number(k.h));
            form.anchor->buttons[size_t(k.cell)]->click();
            form.ok();
        };
        EXPECT_EQ(SizeDialogs::canvasSize(doc, nullptr), k.rect);
        // Taken off so that the next case's queued answers drive the dialog alone.
        UIAnswers::prepared<SizeDialogs::PrepareCanvasSize>() = nullptr;
    }
}

TEST_F(SizeDialogsTest, TheAnchorStartsAtTheCentreWithOneButtonOn) {
    const Document doc(100, 100);
    std::vector<std::vector<bool>> states;
    std::vector<int64_t> indices;
    UIAnswers::prepared<SizeDialogs::PrepareCanvasSize>() = [&](SizeDialogs::CanvasSizeForm& form) {
        // Notes the index and the buttons separately, since the index could be right while the
        // grid shows another cell, or two.
        auto record = [&] {
            indices.push_back(form.anchor->index);
            std::vector<bool> on;
            for (auto* b : form.anchor->buttons) on.push_back(b->isChecked());
            states.push_back(on);
        };
        record();
        form.anchor->buttons[0]->click();
        record();
        form.anchor->buttons[0]->click(); // pressing the cell that is on keeps it on
        record();
        form.cancel();
    };
    EXPECT_FALSE(SizeDialogs::canvasSize(doc, nullptr));
    // Stops here if a snapshot is missing, as the lines below index into the list.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(indices, (std::vector<int64_t>{4, 0, 0}));
    std::vector<bool> centre(9, false), corner(9, false);
    centre[4] = true;
    corner[0] = true;
    EXPECT_EQ(states[0], centre);
    EXPECT_EQ(states[1], corner);
    EXPECT_EQ(states[2], corner);
}

} // namespace vintor::AppTests
