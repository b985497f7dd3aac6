/*
 * Checks the look shared by the controls: the fixed colours and their packed ARGB pixels, labels
 * that shorten their text, icon buttons and their tints, and the views that paint a plain fill
 * with edge lines. Painting is judged by rendering into images and reading pixels back. The last
 * test makes the tools' option lists, gathers the symbol names they use and looks each up in the
 * theme, so that a symbol without a picture fails here instead of leaving a blank button.
 */
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include "VintorEngine/Model/Layers.hpp"

#include "TestHosts.hpp"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace vintor;

TEST(Theme, ColoursAreTheFixedSet) {
    // Pixels are packed as alpha, red, green, blue from the top byte down. The greys follow from
    // their levels: 0.92 of 255 is 234.6 and rounds to 235, or EB; 0.62 of 255 is 158.1 and gives
    // 158, or 9E.
    const struct {
        const char* name;
        const QColor& colour;
        uint32_t pixel;
    } cases[] = {
        {"bg", Theme::bg(), 0xFF262B33},     {"panel", Theme::panel(), 0xFF2E343E},
        {"pasteboard", Theme::pasteboard(), 0xFF1D2127}, {"line", Theme::line(), 0xFF3A414C},
        {"blue", Theme::blue(), 0xFF6F9CF2}, {"green", Theme::green(), 0xFF5CC78F},
        // White levels 0.92 and 0.62.
        {"text", Theme::text(), 0xFFEBEBEB}, {"dim", Theme::dim(), 0xFF9E9E9E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixelFromColour(c.colour), c.pixel);
    }
    // The same colour as made from the pixel, component for component.
    EXPECT_EQ(colourFromPixel(0xFF262B33), Theme::bg());
    EXPECT_EQ(colourFromPixel(0xFF5CC78F), Theme::green());
    // Made once and shared.
    EXPECT_EQ(&Theme::panel(), &Theme::panel());
}

TEST(Theme, PixelsRoundTripForEveryChannelValue) {
    // The first backdrop has alpha 0, and its colour channels must still come back unchanged, so
    // the conversion may not multiply them by alpha. The last has four different bytes, which
    // shows up swapped channels.
    const uint32_t backdrops[] = {0x00000000, 0xFFFFFFFF, 0x80808080, 0x7F01FE33};
    const int shifts[] = {24, 16, 8, 0};
    for (uint32_t backdrop : backdrops)
        for (int shift : shifts)
            for (uint32_t v = 0; v < 256; ++v) {
                // Clears one byte of the backdrop and puts v in its place: backdrop 80808080 with
                // shift 16 and v of 12, all in hex, gives 80128080.
                const uint32_t p = (backdrop & ~(0xFFu << shift)) | v << shift;
                const QColor c = colourFromPixel(p);
                ASSERT_EQ(pixelFromColour(c), p) << std::hex << p;
                ASSERT_EQ(c.alpha(), int(p >> 24));
                ASSERT_EQ(c.red(), int((p >> 16) & 0xFF));
                ASSERT_EQ(c.green(), int((p >> 8) & 0xFF));
                ASSERT_EQ(c.blue(), int(p & 0xFF));
            }
    // A spread of whole pixels as well.
    uint32_t p = 12345;
    for (int i = 0; i < 200000; ++i) {
        // Steps through pseudo-random pixels. Unsigned overflow wraps by definition, and the fixed
        // start gives the same pixels in each run, so a failure can be repeated.
        p = p * 1664525u + 1013904223u;
        ASSERT_EQ(pixelFromColour(colourFromPixel(p)), p) << std::hex << p;
    }
}

TEST(Theme, ColoursOfOtherModelsAreReadAsRGB) {
    // The alpha of C0 must survive the way through the other colour models along with red, green
    // and blue.
    const QColor rgb = colourFromPixel(0xC0336699);
    const struct {
        const char* model;
        QColor colour;
    } cases[] = {{"hsv", rgb.toHsv()}, {"hsl", rgb.toHsl()}, {"cmyk", rgb.toCmyk()}, {"extended", rgb.toExtendedRgb()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(pixelFromColour(c.colour), 0xC0336699u);
    }
    // With no saturation the hue has no effect, and a value of 128 gives the same grey in all
    // three channels.
    EXPECT_EQ(pixelFromColour(QColor::fromHsv(200, 0, 128)), 0xFF808080u);
}

TEST(Theme, ComponentsOutOfRangeClamp) {
    const QColor wide = QColor::fromRgbF(1.5f, -0.25f, 0.5f);
    // The clamping is only tested if Qt really kept the values beyond 0 to 1, which it does in its
    // extended model. Here 1.5 must give FF and -0.25 must give 00.
    ASSERT_EQ(wide.spec(), QColor::ExtendedRgb);
    // 0.5 of 255 rounds half up.
    EXPECT_EQ(pixelFromColour(wide), 0xFFFF0080u);
    // An invalid colour gives 0, which is fully transparent, and not the opaque black FF000000.
    EXPECT_EQ(pixelFromColour(QColor()), 0u);
}

TEST(Theme, LabelsArePlainAndCutAtTheTail) {
    std::unique_ptr<QLabel> label(Theme::label("Saved the pattern as a very long name indeed", 11, Theme::dim()));
    // The factory's result is held as a plain QLabel; the shortened text can only be asked of the
    // eliding class.
    auto* eliding = dynamic_cast<ElidingLabel*>(label.get());
    ASSERT_NE(eliding, nullptr);
    EXPECT_EQ(label->font().pixelSize(), 11);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::dim());
    EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    // A long text never widens the panel the label sits in.
    EXPECT_LT(label->minimumSizeHint().width(), 10);

    label->resize(1000, 16);
    // With ample room nothing is cut and no ellipsis is added.
    EXPECT_EQ(eliding->shownText(), label->text());
    label->resize(80, 16);
    const QString shown = eliding->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without the ellipsis, what is shown must be the beginning of the full text, so the cut is at
    // the end and not in the middle.
    EXPECT_TRUE(label->text().startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), 80);
    // The label keeps its whole text.
    EXPECT_EQ(label->text(), "Saved the pattern as a very long name indeed");
    // Wrapped labels show everything over several lines instead.
    label->setWordWrap(true);
    EXPECT_EQ(eliding->shownText(), label->text());
}

TEST(Theme, IconButtonsShowOurSymbolsTinted) {
    const QStringList symbols = QDir(":/icons").entryList({"*.svg"});
    QStringList names;
    // Takes off the four characters of .svg. The rest is the symbol's name, dots included.
    for (const QString& file : symbols) names << file.chopped(4);
    // Symbols the options bar asks for by name.
    EXPECT_TRUE(names.contains("arrow.left.arrow.right"));
    // These two names also make sure that the folder was read at all, since an empty list would
    // let the loop below pass without checking anything.
    EXPECT_TRUE(names.contains("sidebar.right"));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<QToolButton> button(Theme::iconButton(name, "Swap width and height"));
        ASSERT_FALSE(button->icon().isNull());
        EXPECT_EQ(Theme::symbolColour(*button), Theme::text().rgb());
    }
}

TEST(Theme, TintingAnIconButtonRedrawsItsSymbolInTheColour) {
    const QColor accent = QColor(10, 132, 255);
    const struct {
        const char* name;
        QColor colour;
    } tints[] = {{"accent", accent}, {"blue", Theme::blue()}, {"back to text", Theme::text()}, {"dim", Theme::dim()}};
    std::unique_ptr<QToolButton> button(Theme::iconButton("sidebar.right", "Panels"));
    ASSERT_EQ(Theme::symbolColour(*button), Theme::text().rgb());
    // The same button is tinted again and again, so each colour must fully replace the one before.
    // Both the drawn symbol and the palette's text colour have to follow, while the icon size
    // stays at 16.
    for (const auto& t : tints) {
        SCOPED_TRACE(t.name);
        Theme::tint(button.get(), t.colour);
        EXPECT_EQ(Theme::symbolColour(*button), t.colour.rgb());
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), t.colour);
        EXPECT_EQ(button->iconSize(), QSize(16, 16));
    }
    // A plain button keeps having no icon; its titles take the tint.
    QToolButton plain;
    plain.setText("Clear");
    Theme::tint(&plain, Theme::blue());
    EXPECT_TRUE(plain.icon().isNull());
    EXPECT_EQ(plain.palette().color(QPalette::ButtonText), Theme::blue());
    // A symbol we have no icon for stays an empty button.
    std::unique_ptr<QToolButton> missing(Theme::iconButton("no.such.symbol", "Nothing"));
    Theme::tint(missing.get(), accent);
    EXPECT_TRUE(missing->icon().isNull());
}

TEST(Theme, AnIconButtonWithoutItsSymbolStillWorks) {
    int clicks = 0;
    std::unique_ptr<QToolButton> button(
        Theme::iconButton("no.such.symbol", "Swap width and height", [&] { ++clicks; }));
    EXPECT_TRUE(button->icon().isNull());
    EXPECT_EQ(button->toolTip(), "Swap width and height");
    EXPECT_TRUE(button->autoRaise());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    button->click();
    button->click();
    EXPECT_EQ(clicks, 2);
    // No action at all is fine too.
    std::unique_ptr<QToolButton> inert(Theme::iconButton("", "Nothing"));
    inert->click();
    EXPECT_TRUE(inert->icon().isNull());
}

namespace {

// The magenta ground shows which pixels the view left alone. render puts the region's top left
// corner at the given offset, so passing that same corner keeps image and view coordinates equal.
// An empty region means the whole view, and the empty flags leave out the window background and
// children, so only the view's own painting counts.
QImage renderFilled(FilledView& view, const QRegion& region = {}) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    view.render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
    return image;
}

} // namespace

TEST(Theme, FilledViewsDrawTheirFillAndRules) {
    FilledView view(Theme::panel());
    view.resize(20, 10);
    QImage plain = renderFilled(view);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(plain.pixelColor(x, y), Theme::panel()) << x << "," << y;

    view.topLine = view.bottomLine = view.leftLine = view.rightLine = true;
    QImage framed = renderFilled(view);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            // The lines are one pixel wide and lie inside the view, on its outermost columns and
            // rows: 0 and 19 across, 0 and 9 down.
            const bool edge = x == 0 || y == 0 || x == 19 || y == 9;
            ASSERT_EQ(framed.pixelColor(x, y), edge ? Theme::line() : Theme::panel()) << x << "," << y;
        }

    // Only the part that needs drawing is drawn.
    view.leftLine = view.rightLine = false;
    // The region covers columns 5 to 9. Columns 2 and 12 must stay magenta, even in row 0, where
    // the top line would otherwise run the whole width.
    QImage part = renderFilled(view, QRegion(5, 0, 5, 10));
    EXPECT_EQ(part.pixelColor(2, 5), QColor(Qt::magenta));
    EXPECT_EQ(part.pixelColor(12, 5), QColor(Qt::magenta));
    EXPECT_EQ(part.pixelColor(7, 5), Theme::panel());
    EXPECT_EQ(part.pixelColor(7, 0), Theme::line());
    EXPECT_EQ(part.pixelColor(7, 9), Theme::line());
    EXPECT_EQ(part.pixelColor(12, 0), QColor(Qt::magenta));
}

TEST(Theme, DarkContainersKeepTheirContentTheirSize) {
    // Made without a parent; the container becomes its parent and deletes it, so the test must
    // not.
    auto* content = new QWidget;
    std::unique_ptr<FilledView> container(darkContainer(content));
    EXPECT_EQ(container->fill, Theme::bg());
    EXPECT_FALSE(container->topLine || container->bottomLine || container->leftLine || container->rightLine);
    EXPECT_EQ(content->parentWidget(), container.get());
    container->show();
    for (QSize size : {QSize(300, 200), QSize(120, 480)}) {
        container->resize(size);
        // Applies the layout now instead of waiting for the event loop. The content must then fill
        // the container without margins.
        container->layout()->activate();
        EXPECT_EQ(content->geometry(), container->rect());
    }
}

namespace {

// Just enough of a window for every tool to make its option list.
class SymbolWalkHost : public AppTests::TestToolHost {
public:
    SymbolWalkHost() : TestToolHost(16, 16) {}
};

// Every symbol an item of the list names, with where it was found.
void collectOptionSymbols(const std::vector<OptionItem>& list, const std::string& field,
                          std::map<std::string, std::string>& symbols) {
    // Items of other kinds name no symbol and are passed over. emplace keeps the first entry, so a
    // symbol used in several lists is reported with the place where it was first found.
    for (const OptionItem& i : list) {
        const std::string where = field + " / " + i.id;
        if (const auto* icon = std::get_if<OptionItem::Icon>(&i.kind)) symbols.emplace(icon->symbol, where);
        if (const auto* toggle = std::get_if<OptionItem::Toggle>(&i.kind)) symbols.emplace(toggle->symbol, where);
        if (const auto* choice = std::get_if<OptionItem::SymbolChoice>(&i.kind)) {
            // Each choice needs its own tip, so the two lists must be equally long.
            EXPECT_EQ(choice->symbols.size(), choice->tips.size()) << where;
            for (const std::string& s : choice->symbols) symbols.emplace(s, where);
        }
    }
}

// Counts the pixels that are more than half opaque. At a pixel ratio of 2 a 16 point icon is up to
// 32 pixels wide and high, 1024 in all, of which the caller wants more than 40 covered.
int coveredPixels(const QIcon& icon) {
    const QImage image = icon.pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) covered += image.pixelColor(x, y).alpha() > 127;
    return covered;
}

} // namespace

TEST(Theme, EverySymbolAnOptionListNamesHasItsPicture) {
    SymbolWalkHost host;
    std::map<std::string, std::string> symbols;
    for (const auto& [field, tool] : makeToolSet().fields) {
        if (auto shape = std::dynamic_pointer_cast<ShapeTool>(tool)) {
            // Each kind of shape shows its own items.
            for (const ShapeTool::KindRow& row : ShapeTool::kinds) {
                // The list depends on the kind currently set in the tool, so it must be set before
                // the items are asked for.
                shape->style.kind = row.kind;
                if (const auto list = ToolOptions::items(tool, host.handle()))
                    collectOptionSymbols(*list, field + " (" + row.name + ")", symbols);
            }
            // The shape tool's lists are already gathered, kind by kind, so the general case below
            // is left out for it.
            continue;
        }
        if (const auto list = ToolOptions::items(tool, host.handle())) collectOptionSymbols(*list, field, symbols);
    }
    // The walk reached the bars that use symbols: brush, move, zoom, type, crop, frame and shape.
    for (const char* known : {"slider.horizontal.below.square.filled.and.square", "align.vertical.bottom",
                              "distribute.horizontal.center", "plus.magnifyingglass", "character.textbox", "ruler",
                              "xmark", "checkmark", "arrow.left.arrow.right", "rectangle", "seal"})
        EXPECT_TRUE(symbols.count(known)) << known;
    // Together with the known names above, this keeps the test from passing on a walk that found
    // next to nothing.
    EXPECT_GE(symbols.size(), 25u);
    for (const auto& [symbol, where] : symbols) {
        SCOPED_TRACE(symbol + " in " + where);
        const QIcon icon = Theme::symbolIcon(QString::fromStdString(symbol), 16);
        ASSERT_FALSE(icon.isNull());
        // A picture that draws nothing is as blank as a missing one.
        EXPECT_GT(coveredPixels(icon), 40);
        EXPECT_FALSE(Theme::symbolIcon(QString::fromStdString(symbol), 13).isNull());
    }
}
