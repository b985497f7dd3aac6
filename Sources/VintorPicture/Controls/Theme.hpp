#pragma once

// The dark theme: its eight fixed colours, the makers of themed labels and
// symbol buttons, the filled base view of bars and panels, the dark wrapper of
// sheets, and the conversions between engine pixels and colours.

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QDialog;
class QPushButton;
class QStyle;
class QPixmap;
class QTabBar;
class QToolButton;

namespace vintor::Theme {

// Behind the panels; the backing of sheets, popovers and dialogs.
const QColor& bg();
// The fill of docked panels and bars.
const QColor& panel();
// The area round the picture ("Dark" backdrop) and preview areas.
const QColor& pasteboard();
// One-point rules and separators.
const QColor& line();
// The accent: the selected tool and layer, tool overlays, and the fill of a
// chosen segment or a toggle that is on.
const QColor& blue();
// Text and symbols drawn on the accent fill: dark, so they stay readable on
// the light accent.
const QColor& onAccent();
// Messages reported as good.
const QColor& green();
// Ordinary text and the tint of symbol buttons.
const QColor& text();
// Secondary text: hints, captions, the status bar.
const QColor& dim();

// The tile behind transparent pixels: white with two grey squares of 8 points, so
// the cells stay 8 points whatever the zoom.
const QPixmap& checkerboard();
// The picture drawn over that checkerboard as the canvas draws it, at the
// picture's size and pixel ratio: what a preview of see-through pixels shows.
QPixmap overCheckerboard(const QPixmap& picture);

// The palette of the dark chrome (bars, toolbox, panels): controls drawn by the
// style take the theme's fills and text instead of the desktop's light ones.
QPalette chromePalette();

// The system font at a size given in points of the layout, where a point is
// one logical pixel as everywhere else in the chrome (a 42-point value text
// holds "100%" at 11 points); Qt's own points would be a third larger.
QFont font(double points, QFont::Weight weight = QFont::Normal);

// A plain label in the system font at size points; a text too long for it
// ends in an ellipsis.
QLabel* label(const QString& text, double size, const QColor& colour);
// A label that always shows its whole text: a layout never gives it less
// than the text's width. For the titles of a form's rows.
QLabel* wholeLabel(const QString& text, double size, const QColor& colour);
// A borderless button showing the named symbol from our icons, tinted in
// text(); a symbol we have no icon for gives an empty button that still works.
QToolButton* iconButton(const QString& symbol, const QString& tip, std::function<void()> action = {});
// The named symbol from our icons at side points in the text() tint, and in
// onAccent() on a checked button; an empty icon for a symbol we have no icon for.
QIcon symbolIcon(const QString& symbol, int side = 16);
// The same with the symbol in colour instead of the text() tint.
QIcon symbolIcon(const QString& symbol, int side, const QColor& colour);
// The named symbol at side points in one colour; a null pixmap for a symbol we have no icon for.
QPixmap symbolPixmap(const QString& symbol, int side, const QColor& colour);
// The icon file of a symbol in the resources.
QString iconPath(const QString& symbol);
// The one colour a button's symbol is drawn in at side points (its opaque
// pixels at scale 2); none when they differ or there are fewer than ten.
std::optional<QRgb> symbolColour(const QAbstractButton& button, int side = 16);

// Paints the view's background in the colour.
void fill(QWidget* view, const QColor& colour);
// Colours the view's text and button titles, and an icon button's symbol.
void tint(QWidget* view, const QColor& colour);
// The tab bar over a side panel: the tabs share the column's width, each
// title in the bar's font (12 points unless the panel sets another).
QTabBar* panelTabs(const QStringList& titles, QWidget* parent);
// The application's style: Fusion, with every checked button (a chosen
// segment, a toggle that is on) filled with the accent and its text and
// symbols in onAccent(); hovered and pressed buttons keep Fusion's greys.
QStyle* makeStyle();
// Forces the dark look on the whole application.
void applyDark();

} // namespace vintor::Theme

namespace vintor {

// The label Theme::label makes. Single-line plain text is cut at the tail
// with an ellipsis instead of widening the panel it sits in.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);
    // The text as drawn at the label's current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool elides() const;
};

// A view filled with one colour, with optional one-point rules in
// Theme::line() along its edges. Changing a field does not redraw; whoever
// changes one on screen calls update().
class FilledView : public QWidget {
    Q_OBJECT
public:
    explicit FilledView(const QColor& fill, QWidget* parent = nullptr);

    QColor fill;
    bool bottomLine = false;
    bool topLine = false;
    bool leftLine = false;
    bool rightLine = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Model text as a label's text.
inline QString qtext(const std::string& s) { return QString::fromStdString(s); }
// Wraps a view in a Theme::bg() backing that it fills exactly, used as the
// content of sheets, popovers and small windows.
FilledView* darkContainer(QWidget* content);
// Makes the dark container of content the whole of the window.
void setDarkContent(QWidget* window, QWidget* content);
// The OK and Cancel pair of a dialog: Return presses OK (default and
// auto-default), Cancel never takes Return. Without takeFocus neither button
// takes the keyboard focus, so the dialog's keys stay with its own view.
struct OkCancel {
    QPushButton* ok;
    QPushButton* cancel;
};
OkCancel okCancelButtons(bool takeFocus, const QString& okTitle = "OK");
// The small modal prompt every number and name sheet shares: a bold title,
// the body, then Cancel and the default button (okTitle) at the right; the
// buttons call their closures. Fills the dialog and titles its window.
void darkPrompt(QDialog& dialog, const QString& title, QWidget* body, const QString& okTitle,
                std::function<void()> ok, std::function<void()> cancel);

// An sRGB colour from an engine pixel 0xAARRGGBB (straight alpha).
QColor colourFromPixel(uint32_t pixel);
// The colour as an engine pixel: converted to RGB first, each component
// rounded and clamped to 0...255. An invalid colour gives 0.
uint32_t pixelFromColour(const QColor& colour);

} // namespace vintor
