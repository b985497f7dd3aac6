#include "VintorPicture/Controls/Theme.hpp"

#include "VintorEngine/Core/Bitmap.hpp"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <mutex>

// The resources live in a static library, so nothing would pull them in for a
// program (or test) that did not register them itself; the macro only works
// outside a namespace.
static void registerThemeResources() { Q_INIT_RESOURCE(resources); }

namespace vintor::Theme {

namespace {

// Components as exact fractions n/255, made once and shared.
QColor themeColour(int r, int g, int b) { return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f); }
QColor whiteLevel(float level) { return QColor::fromRgbF(level, level, level); }

// A symbol at 13 points fills about 16 pixels; drawn at twice that for sharp
// edges on scaled displays.
constexpr int symbolSide = 16;
// The property an icon button keeps its symbol's name in.
constexpr const char* symbolProperty = "symbol";
constexpr int symbolScale = 2;

void ensureThemeResources() {
    static std::once_flag once;
    std::call_once(once, registerThemeResources);
}

} // namespace

namespace {

// The drawing's coverage in one colour, at side points drawn twice as large.
QPixmap tintedSymbol(QSvgRenderer& svg, int side, const QColor& colour) {
    QImage image(side * symbolScale, side * symbolScale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        svg.render(&painter);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    image.setDevicePixelRatio(symbolScale);
    return QPixmap::fromImage(image);
}

// Loads the symbol's drawing; false for a symbol we have no icon for or a side out of range.
bool loadSymbol(const QString& symbol, int side, QSvgRenderer& svg) {
    ensureThemeResources();
    const QString path = iconPath(symbol);
    if (symbol.isEmpty() || side < 1 || side > 256 || !QFile::exists(path)) return false;
    return svg.load(path) && svg.isValid();
}

} // namespace

// The symbol's icon in the button tint, or an empty icon when we have none.
// A checked button shows it in the colour of text on the accent.
QIcon symbolIcon(const QString& symbol, int side) { return symbolIcon(symbol, side, text()); }

QIcon symbolIcon(const QString& symbol, int side, const QColor& colour) {
    // The same few symbols are asked for again and again (every reload of the layer list
    // asks for each row's, and playback reloads it every frame): each is drawn once. Never
    // destroyed, so no pixmap outlives the application at exit.
    static auto* made = new QHash<QString, QIcon>;
    const QString key = symbol + QLatin1Char('/') + QString::number(side) + QLatin1Char('/') +
                        QString::number(colour.rgba(), 16);
    if (auto found = made->constFind(key); found != made->cend()) return *found;
    QSvgRenderer svg;
    if (!loadSymbol(symbol, side, svg)) return {};
    const QPixmap off = tintedSymbol(svg, side, colour);
    if (off.isNull()) return {};
    QIcon icon(off);
    icon.addPixmap(tintedSymbol(svg, side, onAccent()), QIcon::Normal, QIcon::On);
    made->insert(key, icon);
    return icon;
}

QPixmap symbolPixmap(const QString& symbol, int side, const QColor& colour) {
    QSvgRenderer svg;
    if (!loadSymbol(symbol, side, svg)) return {};
    return tintedSymbol(svg, side, colour);
}

const QColor& bg() {
    static const QColor c = themeColour(38, 43, 51);
    return c;
}
const QColor& panel() {
    static const QColor c = themeColour(46, 52, 62);
    return c;
}
const QColor& pasteboard() {
    static const QColor c = themeColour(29, 33, 39);
    return c;
}
const QColor& line() {
    static const QColor c = themeColour(58, 65, 76);
    return c;
}
const QColor& blue() {
    static const QColor c = themeColour(111, 156, 242);
    return c;
}
const QColor& onAccent() {
    static const QColor c = themeColour(16, 22, 34);
    return c;
}
const QColor& green() {
    static const QColor c = themeColour(92, 199, 143);
    return c;
}
const QColor& text() {
    static const QColor c = whiteLevel(0.92f);
    return c;
}
const QColor& dim() {
    static const QColor c = whiteLevel(0.62f);
    return c;
}

QPalette chromePalette() {
    QPalette p = QApplication::palette();
    const QColor button = panel().lighter(135);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, panel());
        p.setColor(group, QPalette::Base, bg());
        p.setColor(group, QPalette::AlternateBase, panel());
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::Light, button.lighter(130));
        p.setColor(group, QPalette::Midlight, button.lighter(115));
        p.setColor(group, QPalette::Mid, button.darker(120));
        p.setColor(group, QPalette::Dark, bg().darker(130));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
        p.setColor(group, QPalette::WindowText, off ? dim() : text());
        p.setColor(group, QPalette::Text, off ? dim() : text());
        p.setColor(group, QPalette::ButtonText, off ? dim() : text());
        p.setColor(group, QPalette::PlaceholderText, dim());
        p.setColor(group, QPalette::Highlight, blue());
        p.setColor(group, QPalette::HighlightedText, onAccent());
    }
    return p;
}

QFont font(double points, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(int(std::lround(std::clamp(points, 1.0, 512.0))));
    f.setWeight(weight);
    return f;
}

namespace {

QLabel* styled(QLabel* label, double size, const QColor& colour) {
    label->setFont(font(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

QLabel* label(const QString& text, double size, const QColor& colour) {
    return styled(new ElidingLabel(text), size, colour);
}

QLabel* wholeLabel(const QString& text, double size, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return styled(label, size, colour);
}

QString iconPath(const QString& symbol) { return ":/icons/" + symbol + ".svg"; }

std::optional<QRgb> symbolColour(const QAbstractButton& button, int side) {
    const QImage image = button.icon().pixmap(QSize(side, side), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    std::optional<QRgb> colour;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 255) continue;
            ++opaque;
            if (colour && *colour != c.rgb()) return std::nullopt;
            colour = c.rgb();
        }
    return opaque > 10 ? colour : std::nullopt;
}

QToolButton* iconButton(const QString& symbol, const QString& tip, std::function<void()> action) {
    auto* button = new QToolButton;
    button->setIcon(symbolIcon(symbol, symbolSide));
    button->setIconSize(QSize(symbolSide, symbolSide));
    // Kept so that a later tint redraws the symbol in its colour.
    button->setProperty(symbolProperty, symbol);
    button->setAutoRaise(true);
    // Chrome never takes the keys from the canvas.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    tint(button, text());
    if (action) QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

void fill(QWidget* view, const QColor& colour) {
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
}

void tint(QWidget* view, const QColor& colour) {
    QPalette palette = view->palette();
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::WindowText, colour);
    view->setPalette(palette);
    // A symbol is a picture drawn in one colour: the palette alone leaves it as it was.
    auto* button = qobject_cast<QAbstractButton*>(view);
    const QString symbol = button ? button->property(symbolProperty).toString() : QString();
    if (!symbol.isEmpty()) button->setIcon(symbolIcon(symbol, button->iconSize().width(), colour));
}

QTabBar* panelTabs(const QStringList& titles, QWidget* parent) {
    auto* tabs = new QTabBar(parent);
    for (const QString& title : titles) tabs->addTab(title);
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideRight);
    // The font is the bar's own, so what measures the titles draws them.
    tabs->setFont(font(12));
    tabs->setStyleSheet("QTabBar::tab { padding: 3px 3px; }");
    return tabs;
}

namespace {

// Fusion, except that a checked button is filled with the accent and titled
// in onAccent(), so a chosen segment or a toggle that is on cannot be taken
// for a hovered or pressed one, which keep Fusion's greys.
class ChromeStyle : public QProxyStyle {
public:
    ChromeStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (option && painter && (option->state & State_On) &&
            (element == PE_PanelButtonTool || element == PE_PanelButtonCommand)) {
            paintChosen(*option, *painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (option && (option->state & State_On)) {
            if (element == CE_ToolButtonLabel)
                if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
                    QStyleOptionToolButton copy(*tool);
                    titleOnAccent(copy.palette);
                    QProxyStyle::drawControl(element, &copy, painter, widget);
                    return;
                }
            if (element == CE_PushButtonLabel)
                if (const auto* push = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                    QStyleOptionButton copy(*push);
                    titleOnAccent(copy.palette);
                    QProxyStyle::drawControl(element, &copy, painter, widget);
                    return;
                }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    static void titleOnAccent(QPalette& palette) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::ButtonText, onAccent());
    }

    // The accent, a shade darker while pressed and lighter under the
    // pointer, inside a rim of the darker shade.
    static void paintChosen(const QStyleOption& option, QPainter& painter) {
        QColor fill = blue();
        if (option.state & State_Sunken)
            fill = fill.darker(112);
        else if ((option.state & State_MouseOver) && (option.state & State_Enabled))
            fill = fill.lighter(106);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(blue().darker(135), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
        painter.restore();
    }
};

} // namespace

QStyle* makeStyle() { return new ChromeStyle; }

void applyDark() {
    QApplication::setStyle(makeStyle());
    QPalette p;
    p.setColor(QPalette::Window, bg());
    p.setColor(QPalette::WindowText, text());
    p.setColor(QPalette::Base, pasteboard());
    p.setColor(QPalette::AlternateBase, panel());
    p.setColor(QPalette::ToolTipBase, panel());
    p.setColor(QPalette::ToolTipText, text());
    p.setColor(QPalette::PlaceholderText, dim());
    p.setColor(QPalette::Text, text());
    p.setColor(QPalette::Button, panel());
    p.setColor(QPalette::ButtonText, text());
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, line().lighter(130));
    p.setColor(QPalette::Midlight, line());
    p.setColor(QPalette::Mid, panel());
    p.setColor(QPalette::Dark, bg().darker(130));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, blue());
    p.setColor(QPalette::HighlightedText, onAccent());
    p.setColor(QPalette::Link, blue());
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim().darker(140));
    QApplication::setPalette(p);
}

const QPixmap& checkerboard() {
    static const QPixmap pattern = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::white);
        QPainter p(&pixmap);
        const QColor grey(207, 210, 216);
        p.fillRect(0, 0, 8, 8, grey);
        p.fillRect(8, 8, 8, 8, grey);
        return pixmap;
    }();
    return pattern;
}

QPixmap overCheckerboard(const QPixmap& picture) {
    if (picture.isNull()) return picture;
    QPixmap out(picture.size());
    out.setDevicePixelRatio(picture.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.fillRect(QRectF(QPointF(0, 0), picture.deviceIndependentSize()), QBrush(checkerboard()));
    painter.drawPixmap(0, 0, picture);
    return out;
}

} // namespace vintor::Theme

namespace vintor {

// Eliding label

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
}

bool ElidingLabel::elides() const { return !wordWrap() && textFormat() == Qt::PlainText && !text().contains('\n'); }

QString ElidingLabel::shownText() const {
    if (!elides()) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width()));
}

QSize ElidingLabel::minimumSizeHint() const {
    // A long text must not widen its panel: the label may shrink below its text.
    if (!elides()) return QLabel::minimumSizeHint();
    return QSize(1, QLabel::minimumSizeHint().height());
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    if (!elides()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

// Filled view

FilledView::FilledView(const QColor& fillColour, QWidget* parent) : QWidget(parent), fill(fillColour) {}

void FilledView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect bounds = rect();
    const QRect dirty = event->rect() & bounds;
    painter.fillRect(dirty, fill);
    // Painting is already clipped to the region that needs it.
    const int w = bounds.width();
    const int h = bounds.height();
    const QColor& rule = Theme::line();
    if (bottomLine) painter.fillRect(QRect(0, h - 1, w, 1), rule);
    if (topLine) painter.fillRect(QRect(0, 0, w, 1), rule);
    if (leftLine) painter.fillRect(QRect(0, 0, 1, h), rule);
    if (rightLine) painter.fillRect(QRect(w - 1, 0, 1, h), rule);
}

FilledView* darkContainer(QWidget* content) {
    auto* container = new FilledView(Theme::bg());
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return container;
}

void setDarkContent(QWidget* window, QWidget* content) {
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(darkContainer(content));
}

OkCancel okCancelButtons(bool takeFocus, const QString& okTitle) {
    auto* ok = new QPushButton(okTitle);
    auto* cancel = new QPushButton("Cancel");
    ok->setDefault(true);
    ok->setAutoDefault(true);
    cancel->setAutoDefault(false);
    if (!takeFocus) {
        ok->setFocusPolicy(Qt::NoFocus);
        cancel->setFocusPolicy(Qt::NoFocus);
    }
    return {ok, cancel};
}

void darkPrompt(QDialog& dialog, const QString& title, QWidget* body, const QString& okTitle,
                std::function<void()> ok, std::function<void()> cancel) {
    QLabel* message = Theme::label(title, 13, Theme::text());
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);

    const auto [okButton, cancelButton] = okCancelButtons(true, okTitle);
    QObject::connect(okButton, &QPushButton::clicked, &dialog, std::move(ok));
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, std::move(cancel));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    column->addWidget(message);
    column->addWidget(body);
    column->addLayout(buttons);

    setDarkContent(&dialog, content);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::ApplicationModal);
}

// Pixels and colours

QColor colourFromPixel(uint32_t pixel) {
    return QColor(int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF), int(pixel >> 24));
}

uint32_t pixelFromColour(const QColor& colour) {
    if (!colour.isValid()) return 0;
    // Extended RGB keeps components outside 0...1, which then clamp; every
    // other model (HSV, HSL, CMYK) is converted first. Plain RGB keeps its
    // 16 bits a channel (extended RGB holds half floats).
    const QColor c = colour.spec() == QColor::ExtendedRgb ? colour : colour.toRgb();
    const auto channel = [](float v) { return uint32_t(Px::clamp(double(v) * 255.0)); };
    return channel(c.alphaF()) << 24 | channel(c.redF()) << 16 | channel(c.greenF()) << 8 | channel(c.blueF());
}

} // namespace vintor
