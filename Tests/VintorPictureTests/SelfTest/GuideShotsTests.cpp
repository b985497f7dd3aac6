// The guide's picture scale as the environment gives it, and its demo
// landscape: the size asked for, sky, hills and water, the same bytes each time.

#include "VintorPicture/SelfTest/GuideShots.hpp"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace vintor;

namespace {

std::string guideBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mean grey of a row.
double guideRowGrey(const QImage& picture, int y) {
    double sum = 0;
    for (int x = 0; x < picture.width(); ++x) sum += qGray(picture.pixel(x, y));
    return sum / picture.width();
}

} // namespace

TEST(GuideShots, TheScaleIsThreeUnlessTheTextIsAFiniteNumber) {
    const std::pair<std::optional<std::string>, double> cases[] = {
        {std::nullopt, 3}, {"", 3}, {"big", 3}, {"2x", 3}, {"nan", 3}, {"inf", 3}, {"1", 1}, {"2.5", 2.5}};
    for (const auto& [text, scale] : cases) EXPECT_EQ(SelfTest::shotScale(text), scale) << text.value_or("(unset)");
}

TEST(GuideShots, TheDemoPictureIsALakeUnderASkyAndTheSameEveryTime) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string first = folder.filePath("first.png").toStdString();
    const std::string second = folder.filePath("second.png").toStdString();
    SelfTest::guideDemoPicture(first, 600, 400);
    SelfTest::guideDemoPicture(second, 600, 400);

    const QImage picture(QString::fromStdString(first));
    ASSERT_EQ(picture.size(), QSize(600, 400));
    // The horizon lies 0.42 of the height up: row 232 from the top.
    const QColor sky = picture.pixelColor(40, 20);
    const QColor water = picture.pixelColor(560, 300);
    EXPECT_GT(sky.blue(), sky.red() + 40) << "the top of the sky is deep blue";
    EXPECT_GT(std::abs(sky.red() - water.red()) + std::abs(sky.green() - water.green()) +
                  std::abs(sky.blue() - water.blue()),
              30);
    EXPECT_EQ(picture.pixelColor(300, 200).alpha(), 255) << "every pixel is opaque";
    // Without its hills the glowing sky just over the horizon would be brighter than the water under it.
    EXPECT_LT(guideRowGrey(picture, 220) + 30, guideRowGrey(picture, 236)) << "hills stand on the horizon";

    const std::string bytes = guideBytes(first);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, guideBytes(second));
}
