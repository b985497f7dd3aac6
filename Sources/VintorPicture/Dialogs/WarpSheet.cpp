/*
 * Shows a picture on a stage with marks drawn over it, inside a sheet that ends in OK or Cancel.
 * imageRect places the picture, and painting and both point mappings rest on it, so marks and
 * mouse points agree with what is drawn. The stage passes presses and drags to its callbacks in
 * picture pixels. The sheet is opened by run, and ok, cancel and closeQuietly all pass through
 * end, which lets it close once and schedules its deletion.
 */
#include "VintorPicture/Dialogs/WarpSheet.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace vintor {

// Stage

WarpStage::WarpStage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setMinimumSize(200, 150);
}

void WarpStage::showPicture(std::shared_ptr<const Bitmap32> preview) {
    picture = std::move(preview);
    // Emptied first, so that a null or empty preview leaves the bare background instead of the
    // former picture.
    image = QImage();
    // A copy of its own, as the session may hand the same bitmap on.
    if (picture && picture->w > 0 && picture->h > 0)
        image = QImage(reinterpret_cast<const uchar*>(picture->px), int(picture->w), int(picture->h),
                       int(picture->w * 4), QImage::Format_ARGB32)
                    .copy();
    update();
}

QRectF WarpStage::imageRect() const {
    if (!picture || picture->w <= 0 || picture->h <= 0) return {};
    const double pw = double(picture->w), ph = double(picture->h);
    // The smaller scale fits both sides: a picture of 400 by 200 on a stage of 800 by 600 gets
    // min(2, 3) = 2, so it is drawn 800 by 400 with its corner at (0, 100).
    const double s = std::min(double(width()) / pw, double(height()) / ph);
    const double w = pw * s, h = ph * s;
    return QRectF((double(width()) - w) / 2, (double(height()) - h) / 2, w, h);
}

// With a 400 by 200 picture on an 800 by 600 stage, picture point (100, 50) lands at (200, 200).
QPointF WarpStage::toView(QPointF p) const {
    if (!picture) return {};
    const QRectF r = imageRect();
    const double pw = picture->w > 0 ? double(picture->w) : 1.0;
    const double ph = picture->h > 0 ? double(picture->h) : 1.0;
    return QPointF(r.x() + p.x() / pw * r.width(), r.y() + p.y() / ph * r.height());
}

// Undoes toView. Sides of 1 or less count as 1, which avoids dividing by zero. The result is not
// held within the picture: a point left of it gives a negative x, so the callbacks must expect
// points outside.
QPointF WarpStage::toPicture(QPointF p) const {
    if (!picture) return {};
    const QRectF r = imageRect();
    const double w = r.width() > 1 ? r.width() : 1.0;
    const double h = r.height() > 1 ? r.height() : 1.0;
    return QPointF((p.x() - r.x()) / w * double(picture->w), (p.y() - r.y()) / h * double(picture->h));
}

// Calls up whether or not a press is under way, and a later mouse release calls it again, so the
// callback has to bear a release without a press.
void WarpStage::letGo() {
    pressed = false;
    if (up) up();
}

void WarpStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::pasteboard());
    if (image.isNull()) return;
    const QRectF r = imageRect();
    // The checkerboard moves with the picture, as on the canvas.
    painter.setBrushOrigin(r.topLeft());
    painter.fillRect(r, QBrush(Theme::checkerboard()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(r, image);
    if (!overlay) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The mapping may be copied by the overlay and outlive the stage; the weak pointer then makes
    // it give the origin.
    const QPointer<WarpStage> self(this);
    overlay(painter, [self](QPointF p) { return self ? self->toView(p) : QPointF(); });
}

void WarpStage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    pressed = true;
    if (down) down(toPicture(event->position()), event->modifiers());
}

void WarpStage::mouseMoveEvent(QMouseEvent* event) {
    // Both tests count: letGo clears pressed while the button may still be held, and moves are
    // then ignored until the next press.
    if (!pressed || !(event->buttons() & Qt::LeftButton)) return;
    if (dragged) dragged(toPicture(event->position()));
}

void WarpStage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed = false;
    if (up) up();
}

bool WarpStage::event(QEvent* event) {
    // The release of a press may go to another application's window.
    if (event->type() == QEvent::WindowDeactivate) letGo();
    return QWidget::event(event);
}

// Sheet

QPointer<WarpSheet> WarpSheet::current;

// An available area of 1440 by 900 gives 1224 by 765; 1024 by 700 would give 870 by 595 and is
// raised to 900 by 640.
QSize WarpSheet::contentSize(QSize available) {
    const double w = std::min(std::max(0.85 * double(available.width()), 900.0), 1300.0);
    const double h = std::min(std::max(0.85 * double(available.height()), 640.0), 900.0);
    return QSize(int(roundInt(w)), int(roundInt(h)));
}

WarpSheet::WarpSheet(const QString& title) {
    setWindowTitle(title);
    setSizeGripEnabled(true);

    titleLabel = Theme::label(title, 13, Theme::text());
    titleLabel->setFont(Theme::font(13, QFont::DemiBold));
    stage = new WarpStage;

    sideView = new QWidget;
    side = new QVBoxLayout(sideView);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(12);
    // The column runs the stage's height, its rows at the top: aligned as a
    // whole, wrapping notes would get the height of an unwrapped line.
    side->addStretch(1);
    sideView->setFixedWidth(250);

    // Return presses OK; Escape rejects the dialog, which is Cancel.
    const OkCancel buttons = okCancelButtons(false);
    okButton = buttons.ok;
    cancelButton = buttons.cancel;
    connect(cancelButton, &QPushButton::clicked, this, &WarpSheet::cancel);
    connect(okButton, &QPushButton::clicked, this, &WarpSheet::ok);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 14, 0, 14);
    column->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(18, 0, 18, 0);
    top->addWidget(titleLabel, 1, Qt::AlignLeft);
    column->addLayout(top);
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(16, 0, 18, 0);
    middle->setSpacing(16);
    middle->addWidget(stage, 1);
    middle->addWidget(sideView);
    column->addLayout(middle, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 18, 0);
    bottom->setSpacing(10);
    bottom->addStretch(1);
    bottom->addWidget(cancelButton, 0, Qt::AlignVCenter);
    bottom->addWidget(okButton, 0, Qt::AlignVCenter);
    column->addLayout(bottom);
    setDarkContent(this, content);

    // This size stays when there is no primary screen to measure.
    resize(1000, 700);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(contentSize(screen->availableGeometry().size()));
}

WarpSheet::~WarpSheet() = default;

QLabel* WarpSheet::note(const QString& text) {
    QLabel* label = Theme::label(text, 12, Theme::text());
    label->setWordWrap(true);
    // Lines wrap at 245 points; the label still fills the column, so the
    // height the column gives it is the one those lines need.
    label->setContentsMargins(0, 0, 5, 0);
    addToSide(label, {});
    return label;
}

void WarpSheet::addToSide(QWidget* view, Qt::Alignment alignment) {
    // The last item is the constructor's stretch, which must stay last. With two views already
    // added the count is 3, so the new view goes in at 2, below them and above the stretch.
    side->insertWidget(side->count() - 1, view, 0, alignment);
}

void WarpSheet::run(QWidget* parent) {
    current = this;
    // Sized for the screen of the window it opens on.
    if (const QScreen* screen = parent ? parent->screen() : nullptr)
        resize(contentSize(screen->availableGeometry().size()));
    // The flags are passed along because setParent with a parent alone would turn the sheet into a
    // plain child widget. It also hides the widget, so it has to come before the opening.
    setParent(parent, windowFlags() | Qt::Dialog);
    SheetPlacement::open(*this);
    stage->setFocus(Qt::OtherFocusReason);
}

// closed is set before done, whose signals could lead back here. The dialog result is Rejected
// even for OK, so the outcome is told by the callbacks and not by the result code. deleteLater
// leaves the object alive until the event loop runs again, which lets ok and cancel still read
// their callbacks.
bool WarpSheet::end() {
    if (closed) return false;
    closed = true;
    QDialog::done(Rejected);
    // Another sheet may have taken the place since, and it must stay current.
    if (current == this) current = nullptr;
    deleteLater();
    return true;
}

void WarpSheet::ok() {
    // Ended before the callback runs, so the callback finds the sheet closed and a second press
    // does nothing.
    if (!end()) return;
    // Held: the callback may end the session, whose ending lets this sheet go.
    const std::function<void()> call = onOK;
    if (call) call();
}

void WarpSheet::cancel() {
    if (!end()) return;
    // Copied as in ok, so the function outlasts the sheet should the callback destroy it.
    const std::function<void()> call = onCancel;
    if (call) call();
}

void WarpSheet::closeQuietly() { end(); }

} // namespace vintor
