// What the dark chrome shows of a choice: the chosen segment and a toggle
// that is on are filled with the accent and stay readable; unchosen,
// hovered and pressed buttons are not taken for chosen ones.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/SizeDialogs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace vintor;

namespace {

double channelLight(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channelLight(c.red()) + 0.7152 * channelLight(c.green()) + 0.0722 * channelLight(c.blue());
}

// The contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour most pixels of the picture have: a button's fill.
QColor commonest(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return QColor::fromRgb(most->first);
}

// The share of pixels within tolerance of the colour.
double share(const QImage& image, const QColor& colour, int tolerance) {
    int64_t hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(QColor::fromRgb(image.pixel(x, y)), colour, tolerance)) ++hits;
    return double(hits) / double(std::max(1LL, (long long)image.width() * image.height()));
}

// The pixel that stands out most from the fill: the core of the title's
// strokes or of the symbol.
QColor strongest(const QImage& image, const QColor& fill) {
    QColor best = fill;
    double ratio = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            if (const double r = contrast(c, fill); r > ratio) {
                ratio = r;
                best = c;
            }
        }
    return best;
}

// The widget as drawn, in device pixels, opaque.
QImage picture(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Part of the picture: a child's rectangle, scaled to the picture's pixels.
QImage part(const QImage& whole, const QWidget& parent, const QWidget& child) {
    const double scale = double(whole.width()) / std::max(1, parent.width());
    const QRect r = child.geometry();
    return whole.copy(QRect(int(std::round(r.x() * scale)), int(std::round(r.y() * scale)),
                            int(std::round(r.width() * scale)), int(std::round(r.height() * scale))));
}

constexpr int tolerance = 6;

// The application's own look for the test, and the one before it back after.
class ChromeLook : public ::testing::Test {
protected:
    void SetUp() override {
        styleName = QApplication::style()->name();
        palette = QApplication::palette();
        Theme::applyDark();
    }
    void TearDown() override {
        if (QStyle* style = QStyleFactory::create(styleName)) QApplication::setStyle(style);
        QApplication::setPalette(palette);
    }

private:
    QString styleName;
    QPalette palette;
};

} // namespace

TEST_F(ChromeLook, ChosenSegmentIsFilledWithTheAccentAndReadable) {
    const QColor accent = Theme::blue();
    ChoiceControl control({"New", "Add", "Subtract", "Intersect"}, 1, {});
    control.setFixedSize(280, 24);
    control.show();
    const QImage whole = picture(control);
    for (int i = 0; i < control.count(); ++i) {
        SCOPED_TRACE(i);
        const QImage segment = part(whole, control, *control.segment(i));
        const QColor fill = commonest(segment);
        if (i == 1) {
            EXPECT_TRUE(near(fill, accent, tolerance)) << qPrintable(fill.name());
            EXPECT_GT(share(segment, accent, tolerance), 0.6);
        } else {
            EXPECT_FALSE(near(fill, accent, 40)) << qPrintable(fill.name());
            EXPECT_LT(share(segment, accent, 40), 0.02);
        }
        // The title reads against its own fill.
        EXPECT_GE(contrast(strongest(segment, fill), fill), 4.5) << qPrintable(strongest(segment, fill).name());
    }

    // Choosing another segment moves the fill with it.
    control.choose(3);
    const QImage after = picture(control);
    EXPECT_TRUE(near(commonest(part(after, control, *control.segment(3))), accent, tolerance));
    EXPECT_FALSE(near(commonest(part(after, control, *control.segment(1))), accent, 40));
}

TEST_F(ChromeLook, HoveredAndPressedSegmentsAreNotTakenForChosenOnes) {
    const QColor accent = Theme::blue();
    ChoiceControl control({"Linear", "Radial", "Angle"}, 0, {});
    control.setFixedSize(240, 24);
    control.show();
    const QColor resting = commonest(part(picture(control), control, *control.segment(2)));

    auto* hovered = static_cast<QToolButton*>(control.segment(1));
    hovered->setAttribute(Qt::WA_UnderMouse, true);
    auto* pressed = static_cast<QToolButton*>(control.segment(2));
    pressed->setDown(true);
    const QImage whole = picture(control);
    for (QWidget* segment : {static_cast<QWidget*>(hovered), static_cast<QWidget*>(pressed)}) {
        const QImage shown = part(whole, control, *segment);
        const QColor fill = commonest(shown);
        EXPECT_LT(share(shown, accent, 40), 0.02) << qPrintable(fill.name());
        // Far nearer to an unchosen segment's grey than to the accent.
        EXPECT_LT(contrast(fill, resting), contrast(fill, accent)) << qPrintable(fill.name());
    }
    // The chosen one stays the accent.
    EXPECT_TRUE(near(commonest(part(whole, control, *control.segment(0))), accent, tolerance));
}

TEST_F(ChromeLook, ToggleButtonsOnAreFilledWithTheAccentAndTheirSymbolsRead) {
    const QColor accent = Theme::blue();
    struct Case {
        const char* name;
        std::unique_ptr<QAbstractButton> button;
    };
    Case cases[3];
    cases[0] = {"lock toggle", std::unique_ptr<QAbstractButton>(Theme::iconButton("paintbrush", "Lock"))};
    static_cast<QToolButton*>(cases[0].button.get())->setAutoRaise(false);
    cases[1] = {"raised-on-hover toggle", std::unique_ptr<QAbstractButton>(Theme::iconButton("link", "Linked"))};
    cases[2] = {"text toggle", std::make_unique<QPushButton>("Bold")};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAbstractButton& button = *c.button;
        button.setCheckable(true);
        button.setFixedSize(60, 24);
        button.show();
        const QImage off = picture(button);
        EXPECT_LT(share(off, accent, 40), 0.02);
        button.setChecked(true);
        const QImage on = picture(button);
        const QColor fill = commonest(on);
        EXPECT_TRUE(near(fill, accent, tolerance)) << qPrintable(fill.name());
        EXPECT_GE(contrast(strongest(on, fill), fill), 4.5) << qPrintable(strongest(on, fill).name());
    }
}


TEST_F(ChromeLook, TheCanvasSizeAnchorGridReadsOnTheDarkAndTheLightLook) {
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        if (light) QApplication::setPalette(QApplication::style()->standardPalette());
        const QColor accent = QApplication::palette().color(QPalette::Highlight);
        const Document doc(100, 100);
        std::vector<QImage> cells;
        QColor around;
        UIAnswers::prepared<SizeDialogs::PrepareCanvasSize>() = [&](SizeDialogs::CanvasSizeForm& form) {
            form.dialog->adjustSize();
            const QImage whole = picture(*form.dialog);
            const double scale = double(whole.width()) / form.dialog->width();
            const auto inDialog = [&](const QWidget& w) {
                const QRect r(w.mapTo(form.dialog, QPoint(0, 0)), w.size());
                return whole.copy(QRect(int(r.x() * scale), int(r.y() * scale), int(r.width() * scale),
                                        int(r.height() * scale)));
            };
            for (QAbstractButton* cell : form.anchor->buttons) cells.push_back(inDialog(*cell));
            // The grid's own ground, between and round the cells.
            around = commonest(inDialog(*form.anchor->buttons[0]->parentWidget()));
            form.cancel();
        };
        EXPECT_FALSE(SizeDialogs::canvasSize(doc, nullptr));
        UIAnswers::prepared<SizeDialogs::PrepareCanvasSize>() = nullptr;
        ASSERT_EQ(cells.size(), 9u);
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            // Every cell has an edge or fill that stands out from the ground as a control should.
            EXPECT_GE(contrast(strongest(cells[i], around), around), 3.0);
            // The centre cell, which is on at the start, alone is in the accent.
            if (i == 4) EXPECT_GT(share(cells[i], accent, tolerance), 0.3);
            else EXPECT_LT(share(cells[i], accent, 40), 0.02);
        }
    }
}
