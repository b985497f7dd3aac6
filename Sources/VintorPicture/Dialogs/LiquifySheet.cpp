/*
 * Shows a picture preview that the user distorts with a brush, and hands the finished bitmap to
 * the caller. Mouse positions on the stage are converted to preview coordinates and become dabs on
 * one shared field, which the sheet, its rows and its callbacks all work on and whose hook asks
 * the stage to repaint. Moves lay evenly spaced dabs along the path, and a timer repeats them
 * while the button is held still. OK and Cancel both close through one gate that opens once, and
 * the final bitmap is computed after that from the field, which outlives the sheet.
 */
#include "VintorPicture/Dialogs/LiquifySheet.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace vintor {

namespace {

// Milliseconds between the dabs of a held press.
constexpr int liquifyHoldInterval = 33;

bool liquifyOption(Qt::KeyboardModifiers modifiers) { return modifiers & Qt::AltModifier; }

} // namespace

// Stage

LiquifyStage::LiquifyStage(QWidget* parent) : QWidget(parent) {
    // Moves must arrive with no button down too, so the brush ring can follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    hold = new QTimer(this);
    hold->setInterval(liquifyHoldInterval);
    connect(hold, &QTimer::timeout, this, &LiquifyStage::tick);
}

// Fits the preview into the widget at one scale and centres it. A 400x200 preview in an 800x600
// widget gets scale min(2, 3) = 2 and lands at (0, 100), 800x400 in size.
QRectF LiquifyStage::imageRect() const {
    if (!sheet) return {};
    const LiquifyField& f = *sheet->field;
    const double s = std::min(double(width()) / double(f.pw), double(height()) / double(f.ph));
    const double w = double(f.pw) * s, h = double(f.ph) * s;
    return QRectF((double(width()) - w) / 2, (double(height()) - h) / 2, w, h);
}

// The inverse of imageRect(): with that 400x200 preview in 800x600, the widget point (400, 300)
// becomes (200, 100). Nothing is clamped, so (400, 0) gives y = -50, above the picture. The floor
// of 1 avoids dividing by zero when the widget has no area.
QPointF LiquifyStage::toPreview(QPointF point) const {
    if (!sheet) return {};
    const QRectF r = imageRect();
    const LiquifyField& f = *sheet->field;
    return QPointF((point.x() - r.x()) / std::max(r.width(), 1.0) * double(f.pw),
                   (point.y() - r.y()) / std::max(r.height(), 1.0) * double(f.ph));
}

double LiquifyStage::ringRadius() const {
    if (!sheet) return 0;
    const LiquifyField& f = *sheet->field;
    // size times k is the brush's diameter in preview pixels, halved and then scaled as the
    // picture is. Size 100 with k 0.5 on a 400-wide preview shown 800 wide gives a radius of 50.
    return imageRect().width() * (f.size * f.k * 0.5) / double(f.pw);
}

// May be called with no press running; release, deactivation, hiding and closing all come through
// here.
void LiquifyStage::letGo() {
    down = false;
    hold->stop();
}

void LiquifyStage::press(QPointF point, bool option) {
    if (!sheet) return;
    setFocus(Qt::MouseFocusReason);
    hold->stop();
    down = true;
    last = toPreview(point);
    LiquifyField& f = *sheet->field;
    // Tool 0 needs movement to push along, so a press only marks where it starts. The others dab
    // at once and go on by the timer.
    if (f.tool == 0) return;
    f.brush(last.x(), last.y(), 0, 0, option);
    hold->start();
}

void LiquifyStage::drag(QPointF point, bool option) {
    if (!sheet || !down) return;
    mouse = point;
    LiquifyField& f = *sheet->field;
    const QPointF c = toPreview(point);
    const QPointF d = c - last;
    // Dabs lie at most an eighth of the brush's diameter apart, but no closer than one preview
    // pixel is asked for. With a diameter of 80 the step is 10, and a move of 35 is cut into 4
    // parts.
    const double step = std::max(f.size * f.k * 0.125, 1.0);
    const double length = std::hypot(d.x(), d.y());
    const int64_t n = std::max<int64_t>(1, ceilInt(length / step));
    for (int64_t i = 1; i <= n; ++i) {
        // Each dab sits in the middle of its part: for 4 parts at 0.125, 0.375, 0.625 and 0.875 of
        // the way. Neither end is used, so successive moves don't dab twice where they meet.
        const double u = (double(i) - 0.5) / double(n);
        const QPointF at = last + u * d;
        // Tool 0 gets an equal share of the move with each dab, so the shares add up to the whole
        // move however many parts there are.
        const QPointF v = f.tool == 0 ? d / double(n) : QPointF();
        f.brush(at.x(), at.y(), v.x(), v.y(), option);
    }
    // The next move continues from here, and the timer dabs here while the pointer rests.
    last = c;
    update();
}

void LiquifyStage::release() { letGo(); }

void LiquifyStage::tick() {
    if (!down || !sheet || sheet->field->tool == 0) return;
    // A timer carries no event, so Alt is asked for afresh and can be pressed or let go during a
    // hold.
    sheet->field->brush(last.x(), last.y(), 0, 0, liquifyOption(QGuiApplication::queryKeyboardModifiers()));
}

void LiquifyStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::pasteboard());
    if (!sheet) return;
    const LiquifyField& f = *sheet->field;
    const Bitmap32& view = *f.view;
    // The image wraps the view's pixels without copying them, so they must stay in place until it
    // is drawn. Rows are taken to be tightly packed, four bytes a pixel.
    const QImage image(reinterpret_cast<const uchar*>(view.px), int(view.w), int(view.h), int(view.w * 4),
                       QImage::Format_ARGB32);
    const QRectF r = imageRect();
    // Drawn first so that it shows through transparent parts of the picture.
    painter.fillRect(r, QBrush(Theme::checkerboard()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(r, image);
    if (!mouse) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const double radius = ringRadius();
    // A wider dark ring under a thin white one keeps the brush visible on both light and dark
    // pictures.
    painter.setPen(QPen(QColor(0, 0, 0, 128), 2));
    painter.drawEllipse(*mouse, radius, radius);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(*mouse, radius, radius);
}

void LiquifyStage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press(event->position(), liquifyOption(event->modifiers()));
}

void LiquifyStage::mouseMoveEvent(QMouseEvent* event) {
    // drag() moves the ring and repaints by itself, so the plain pointer handling is skipped.
    if (down) {
        drag(event->position(), liquifyOption(event->modifiers()));
        return;
    }
    mouse = event->position();
    update();
}

void LiquifyStage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) release();
}

void LiquifyStage::leaveEvent(QEvent*) {
    // Without a position paintEvent draws no ring.
    mouse.reset();
    update();
}

void LiquifyStage::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (sheet && (text == "[" || text == "]")) {
        LiquifyField& f = *sheet->field;
        f.size = text == "[" ? LiquifyField::smallerSize(f.size) : LiquifyField::largerSize(f.size);
        // The size was changed in the field directly, so the row has to be brought into step by
        // hand.
        if (sizeRow) {
            sizeRow->value = f.size;
            sizeRow->showValue();
        }
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LiquifyStage::event(QEvent* event) {
    // A press whose release went to another window must not keep dabbing.
    if (event->type() == QEvent::WindowDeactivate) letGo();
    return QWidget::event(event);
}

void LiquifyStage::hideEvent(QHideEvent* event) {
    // The timer runs whether or not the widget is visible, so hiding has to end the press.
    letGo();
    QWidget::hideEvent(event);
}

// Sheet

const std::array<const char*, 5> LiquifySheet::tools = {"Forward Warp", "Reconstruct", "Twirl", "Pucker", "Bloat"};
// In the order of tools. The index is also the number stored in the field's tool, and the stage
// treats 0 as the one that needs movement, so reordering changes behaviour.
const std::array<const char*, 5> LiquifySheet::tips = {
    "Push the picture along as you drag",
    "Paint the picture back to how it was",
    "Turn the picture round under the brush (Alt: the other way)",
    "Draw the picture in towards the middle of the brush",
    "Swell the picture out from the middle of the brush",
};

LiquifySheet::LiquifySheet(std::shared_ptr<const Bitmap32> bitmap) {
    // Read before the bitmap is moved into the field, which leaves this pointer empty. The bitmap
    // must not be null.
    const int64_t w = bitmap->w, h = bitmap->h;
    const UserDefaults& defaults = UserDefaults::standard();
    field = std::make_shared<LiquifyField>(std::move(bitmap), LiquifyField::sizeSetting(defaults, w, h),
                                           LiquifyField::pressureSetting(defaults));
    stage = new LiquifyStage;
    setWindowTitle("Liquify");
    setSizeGripEnabled(true);
    QPointer<LiquifyStage> stageRef(stage);
    // The field can outlive the stage, since the OK callback holds it after the sheet has closed;
    // the guarded pointer turns a late call into nothing.
    field->onShown = [stageRef] {
        if (stageRef) stageRef->update();
    };
    build(w, h);
    resize(1100, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry();
        // Takes 85% of the available screen up to 1300x900: on 1920x1000 that is 1300x850. The
        // size set before stays only when there is no screen.
        resize(int(std::min(0.85 * visible.width(), 1300.0)), int(std::min(0.85 * visible.height(), 900.0)));
    }
}

void LiquifySheet::chooseTool(int index) {
    if (index < 0 || index >= int(toolButtons.size())) return;
    field->tool = index;
    // The whole row is set on each choice, which also turns a button back on when a click on the
    // chosen one has unchecked it. Setting it from code emits no clicked signal, so this doesn't
    // call itself.
    for (int i = 0; i < int(toolButtons.size()); ++i) toolButtons[size_t(i)]->setChecked(i == index);
}

void LiquifySheet::build(int64_t width, int64_t height) {
    stage->sheet = this;
    QPointer<LiquifySheet> self(this);

    auto* toolColumn = new QWidget;
    auto* toolStack = new QVBoxLayout(toolColumn);
    toolStack->setContentsMargins(0, 0, 0, 0);
    toolStack->setSpacing(4);
    for (int i = 0; i < int(tools.size()); ++i) {
        auto* button = new QRadioButton(tools[size_t(i)]);
        button->setToolTip(tips[size_t(i)]);
        button->setChecked(i == 0);
        button->setAutoExclusive(false);
        // Keeps the focus on the stage, where the [ and ] keys are handled.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QRadioButton::clicked, this, [self, i] {
            if (self) self->chooseTool(i);
        });
        toolButtons.push_back(button);
        toolStack->addWidget(button, 0, Qt::AlignLeft);
    }
    toolStack->addStretch(1);
    toolColumn->setFixedWidth(140);

    // The rows and Restore All capture the field itself, not the sheet, so they share ownership of
    // what they change.
    const std::shared_ptr<LiquifyField> f = field;
    sizeRow = new ParamRow(ParamSpec::make("Size", 2, LiquifyField::sizeLimit(width, height), f->size, 0, "px"),
                           f->size, 60, 20);
    sizeRow->setFixedWidth(230);
    sizeRow->changed = [f](double v) {
        f->size = v;
        LiquifyField::storeSize(v);
    };
    pressureRow = new ParamRow(ParamSpec::make("Pressure", 1, 100, f->pressure, 0, "%"), f->pressure, 60, 20);
    pressureRow->setFixedWidth(230);
    pressureRow->changed = [f](double v) {
        f->pressure = v;
        LiquifyField::storePressure(v);
    };
    // Lets the stage's bracket keys update the number shown in this row.
    stage->sizeRow = sizeRow;
    restoreButton = new QPushButton("Restore All");
    restoreButton->setFocusPolicy(Qt::NoFocus);
    restoreButton->setAutoDefault(false);
    connect(restoreButton, &QPushButton::clicked, this, [f] { f->restoreAll(); });
    QLabel* hint = Theme::label("[ and ] change the brush size. Hold the button down with Twirl, Pucker, Bloat or "
                                "Reconstruct to keep going.",
                                11, Theme::dim());
    hint->setWordWrap(true);
    hint->setFixedWidth(230);

    auto* side = new QWidget;
    auto* sideStack = new QVBoxLayout(side);
    sideStack->setContentsMargins(0, 0, 0, 0);
    sideStack->setSpacing(12);
    sideStack->addWidget(sizeRow);
    sideStack->addWidget(pressureRow);
    sideStack->addWidget(restoreButton, 0, Qt::AlignLeft);
    sideStack->addWidget(hint);
    sideStack->addStretch(1);
    side->setFixedWidth(240);

    const OkCancel buttons = okCancelButtons(false);
    okButton = buttons.ok;
    cancelButton = buttons.cancel;
    connect(cancelButton, &QPushButton::clicked, this, &LiquifySheet::cancelClicked);
    connect(okButton, &QPushButton::clicked, this, &LiquifySheet::okClicked);

    QLabel* title = Theme::label("Liquify", 13, Theme::text());
    title->setFont(Theme::font(13, QFont::DemiBold));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(14);
    column->addWidget(title, 0, Qt::AlignLeft);
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(toolColumn);
    middle->addSpacing(12);
    // The stage alone has a stretch factor here, so extra width goes to the picture while the side
    // columns keep their fixed widths.
    middle->addWidget(stage, 1);
    middle->addSpacing(16);
    middle->addWidget(side);
    column->addLayout(middle, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(10);
    bottom->addStretch(1);
    bottom->addWidget(cancelButton);
    bottom->addWidget(okButton);
    column->addLayout(bottom);

    setDarkContent(this, content);
}

// Closes the sheet and returns true for the first call only, so a second click cannot run a
// callback again. deleteLater() waits for the event loop, which is why the callers can still read
// onOK or onCancel afterwards.
bool LiquifySheet::end(bool accepted) {
    if (ended) return false;
    ended = true;
    stage->letGo();
    QDialog::done(accepted ? Accepted : Rejected);
    deleteLater();
    return true;
}

void LiquifySheet::okClicked() {
    // The sheet is closed before the callback computes the result.
    if (end(true) && onOK) onOK();
}

void LiquifySheet::cancelClicked() {
    if (end(false) && onCancel) onCancel();
}

void LiquifySheet::open(std::shared_ptr<const Bitmap32> bitmap, PictureWindowModel* host, Done done) {
    // With nowhere to attach the sheet, this returns without calling done.
    if (!host || !host->sheetHost || !host->sheetHost->sheetParent()) return;
    auto* sheet = new LiquifySheet(std::move(bitmap));
    // The host keeps a plain pointer to the sheet, so both callbacks clear it before the sheet is
    // deleted.
    host->sheetHost->liquifySheet() = sheet;
    QPointer<PictureWindowModel> hostRef(host);
    const std::shared_ptr<LiquifyField> f = sheet->field;
    sheet->onOK = [hostRef, f, done] {
        if (hostRef) hostRef->sheetHost->liquifySheet() = nullptr;
        std::shared_ptr<Bitmap32> result;
        std::exception_ptr error;
        // An exception is caught here and passed on, so it does not escape into the click handler:
        // done gets a null bitmap with the error, or the result with a null error.
        try {
            result = f->result();
        } catch (...) {
            error = std::current_exception();
        }
        if (done) done(std::move(result), error);
    };
    // Cancel only clears the host's pointer; done is not called.
    sheet->onCancel = [hostRef] {
        if (hostRef) hostRef->sheetHost->liquifySheet() = nullptr;
    };
    // Giving a widget a parent without flags would make it an embedded child; passing Dialog along
    // keeps it a window of its own.
    sheet->setParent(host->sheetHost->sheetParent(), sheet->windowFlags() | Qt::Dialog);
    SheetPlacement::open(*sheet);
    // Makes the bracket keys work before the first click on the picture.
    sheet->stage->setFocus(Qt::OtherFocusReason);
}

} // namespace vintor
