/*
 * Runs the window offered when no picture is open: ready sizes, the clipboard's picture, recent
 * files, and buttons for a new or an existing picture. showNow reuses one window and calls build,
 * which replaces the contents, makes the clipboard card and then asks for the recent files, whose
 * answer comes through a callback. Each stage ends in place, which hands the card sizes to
 * StartData::settle and applies the boxes it returns. The builds counter lets a callback notice
 * that its contents have been replaced. Clicks, drops and keys end in PictureDocumentController,
 * either directly or through openUntitled.
 */
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/BatchWindows.hpp"
#include "VintorPicture/Window/StartWindow.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Window/MenuBar.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/Shared/Files/StartData.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace vintor {

StartWindow* StartWindow::shown = nullptr;
// Raised before it is used, so from 0 the next picture opened here is "Untitled-1".
int64_t StartWindow::untitled = 0;

namespace {

// X11 keeps no change count: ours counts the clipboard's change signals.
int64_t clipboardChanges = 0;

// A filled, rounded, optionally framed area behind a card's picture.
class CardBox : public QWidget {
public:
    // Mouse events pass through to the StartCard underneath, which handles the hover and the click
    // for its whole area.
    CardBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QColor fill, border;
    double radius = 0, borderWidth = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Qt centres a pen on the outline, so half its width would fall outside the widget and be
        // cut off. A width of 1.5 moves the outline in by 0.75.
        const double inset = borderWidth / 2;
        const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        // A QColor that was never set is invalid and counts as none here, so a box left at its
        // defaults paints nothing.
        painter.setPen(borderWidth > 0 && border.isValid() ? QPen(border, borderWidth) : QPen(Qt::NoPen));
        painter.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(area, radius, radius);
    }
};

QLabel* centredText(QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* semiboldLabel(const QString& text, double size, const QColor& colour) {
    QLabel* label = Theme::label(text, size, colour);
    label->setFont(Theme::font(size, QFont::DemiBold));
    return label;
}

// The button is also the connection's context, so the function goes when the button does. Without
// focus it leaves the Return key to the window's keyPressEvent.
QPushButton* startButton(const QString& title, std::function<void()> run) {
    auto* button = new QPushButton(title);
    button->setFont(Theme::font(14, QFont::DemiBold));
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QPushButton::clicked, button, [run = std::move(run)] { run(); });
    return button;
}

// The argument titles the history's first step. History and name are set before the picture is
// moved into showNew, as the pointer is empty afterwards.
void openUntitled(std::shared_ptr<Document> picture, const std::string& history) {
    picture->history().reset(history);
    StartWindow::untitled += 1;
    picture->name = "Untitled-" + std::to_string(StartWindow::untitled);
    PictureDocumentController::shared().showNew(std::move(picture));
}

void placeView(QWidget* view, const StartData::Box& box) {
    view->setGeometry(int(std::lround(box.x)), int(std::lround(box.y)), int(std::lround(box.w)),
                      int(std::lround(box.h)));
}

// The place is left at 0, 0 because only the size is known here; the layout decides where the card
// goes.
StartData::Box cardSizeOf(const QWidget* view) { return {0, 0, double(view->width()), double(view->height())}; }

} // namespace

CardImage::CardImage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void CardImage::setPixmap(const QPixmap& pixmap) {
    picture = pixmap;
    update();
}

void CardImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the whole picture and centres it, enlarging small ones too. A 300 by 200 picture in
        // a 148 by 96 view is scaled by 0.48 to 144 by 96, with 2 points free on either side.
        const QSizeF size = QSizeF(picture.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    }
    // The frame follows the widget's edge, not the picture's, so a caller who wants it close
    // around the picture must give the view the picture's size.
    if (border.isValid()) {
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        const double inset = borderWidth / 2;
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}

StartCard::StartCard(int width, int height, QWidget* parent) : QWidget(parent) {
    resize(width, height);
    setCursor(Qt::PointingHandCursor);
    // Children made later lie above earlier ones, so the picture covers its box and the
    // placeholder text covers the picture.
    pictureBox = new CardBox(this);
    imageView = new CardImage(this);
    placeholder = centredText(semiboldLabel({}, 13, Theme::dim()));
    placeholder->setParent(this);
    name = semiboldLabel({}, 12.5, Theme::text());
    name->setParent(this);
    line = Theme::label({}, 11.5, Theme::dim());
    line->setParent(this);
    for (QWidget* part : std::initializer_list<QWidget*>{placeholder, name, line})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StartCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hover ? Theme::line() : Theme::panel());
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void StartCard::enterEvent(QEnterEvent*) {
    hover = true;
    update();
}

void StartCard::leaveEvent(QEvent*) {
    hover = false;
    update();
}

// Accepted so that the press does not travel on to the parent widget.
void StartCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void StartCard::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Only a release inside the card counts, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
        // The click may rebuild the window and so delete this card: run a copy.
        const std::function<void()> run = onClick;
        run();
    }
}

void StartCard::contextMenuEvent(QContextMenuEvent* event) {
    if (menu.empty()) return;
    QMenu popup;
    for (const auto& [title, run] : menu) {
        QAction* action = popup.addAction(QString::fromStdString(title));
        // Each action keeps its own copy of the function, so it does not depend on the card's menu
        // while "Remove from list" rebuilds the window and takes the card away.
        QObject::connect(action, &QAction::triggered, [run = run] { run(); });
    }
    popup.exec(event->globalPos());
}

uint32_t StartWindow::savedBack() {
    // The stored number's top byte is forced to FF, so 0x00336699 comes back as 0xFF336699. With
    // nothing stored the answer has all four bytes full.
    if (auto stored = UserDefaults::standard().integer("back")) return uint32_t(*stored) | 0xFF000000u;
    return 0xFFFFFFFFu;
}

StartWindow::StartWindow() {
    setWindowTitle("Vintorcraft Picture");
    scroll = new QScrollArea;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area must not size the contents itself; place sets their width and height from
    // the layout.
    scroll->setWidgetResizable(false);
    Theme::fill(scroll->viewport(), Theme::pasteboard());
    content = new QWidget;
    Theme::fill(content, Theme::pasteboard());
    scroll->setWidget(content);
    // The viewport is watched rather than the window, since it also changes size when the scroll
    // bar comes or goes.
    scroll->viewport()->installEventFilter(this);
    setCentralWidget(scroll);
    setAcceptDrops(true);
    setMinimumSize(420, 360);
    MenuBar::install(this);
    // The menu bar's height is added on top, so the area below it still gets 720. The menu bar
    // must be installed by then.
    resize(980, 720 + (menuBar() ? menuBar()->sizeHint().height() : 0));
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [] { ++clipboardChanges; });
}

// Replaces everything in the window. With keepPlace the scroll position is noted now and put back
// once the recent files have arrived; otherwise the contents are free to shrink at once.
void StartWindow::build(bool keepPlace) {
    // Gives this build its own number, which the recent files callback compares later.
    builds += 1;
    // Until the recent section is back the contents keep their height, so
    // the scroll place is not lost to the shorter window in between.
    const int keptPlace = keepPlace ? scroll->verticalScrollBar()->value() : -1;
    content->setMinimumHeight(keepPlace ? content->height() : 0);
    // Deleted later: the click that rebuilds may come from one of them.
    for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hiding and unparenting take the old widgets out of the contents at once, although they
        // live on until the event loop deletes them.
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    // These lists hold plain pointers to the widgets just sent for deletion, so they must be
    // emptied before place or another refresh reads them.
    sizeCards.clear();
    recentCards.clear();
    recentHead.clear();
    clipCard = nullptr;
    parts.clear();

    icon = new QLabel(content);
    icon->setPixmap(QIcon(":/AppIcon.svg").pixmap(84, 84));
    icon->setAlignment(Qt::AlignCenter);

    QLabel* title = centredText(semiboldLabel("Vintorcraft Picture", 30, Theme::text()));
    QLabel* byline = centredText(Theme::label("by Vintorcraft", 14, Theme::dim()));
    QPushButton* newButton = startButton(QString::fromStdString(StartData::newTitle()),
                                       [] { PictureDocumentController::shared().newDocument(); });
    QPushButton* openButton = startButton(QString::fromStdString(StartData::openTitle()),
                                        [] { PictureDocumentController::shared().openDocument(); });
    QColor faint = Theme::dim();
    faint.setAlphaF(float(faint.alphaF() * 0.75));
    QLabel* hint = centredText(Theme::label("or drop pictures anywhere in this window", 12.5, faint));
    QLabel* heading = centredText(semiboldLabel("Start with a size", 12.5, Theme::dim()));
    // The order is fixed: place takes entries 2 and 3 as the two buttons and matches all six to
    // its boxes by position. A new part needs a change there too.
    parts = {title, byline, newButton, openButton, hint, heading};
    for (QWidget* part : parts) {
        part->setParent(content);
        // Qt keeps a child hidden when it is added to a parent already on screen, so each part is
        // shown by hand.
        part->show();
    }

    QPointer<StartWindow> self(this);
    for (const QuickSize& size : StartData::quickSizes()) {
        StartCard* card = sizeLikeCard(QString::fromStdString(size.name),
                                       QString::fromStdString(StartData::sizeText(size.w, size.h)));
        card->setToolTip(QString::fromStdString(StartData::sizeTip(size.w, size.h, size.dpi)));
        // The box has the picture's proportions, its longer side 40 points.
        const double longer = double(std::max(size.w, size.h));
        // The cast holds because StartCard's constructor makes every pictureBox a CardBox.
        auto* box = static_cast<CardBox*>(card->pictureBox);
        // A size of 1920 by 1080 gives 40 by 22, the fraction being cut off. The lower limit of 8
        // keeps a very long shape visible: 3000 by 300 would be 4 high and becomes 8.
        box->resize(std::max(8, int(double(size.w) * 40 / longer)), std::max(8, int(double(size.h) * 40 / longer)));
        box->border = Theme::blue();
        box->borderWidth = 1.5;
        box->radius = 3;
        box->fill = Theme::line();
        card->onClick = [size] { newSized(size.w, size.h, size.dpi); };
        // Called after the box has its size, because the box is centred by it.
        layoutSizeCard(card);
        sizeCards.emplace_back(size.name, card);
    }
    StartCard* custom = sizeLikeCard("Custom…", "Any size");
    custom->setToolTip(
        QString::fromStdString(Shortcuts::tip("Choose the size, resolution and background", Cmd::newDocument, "  ")));
    custom->imageView->setPixmap(Theme::symbolIcon("plus", 22).pixmap(22, 22, QIcon::Normal));
    custom->pictureBox->resize(0, 0);
    custom->onClick = [] { PictureDocumentController::shared().newDocument(); };
    layoutSizeCard(custom);
    // layoutSizeCard has just made the view 44 square, and CardImage would enlarge the plus to
    // fill it. This puts a 22 square in the middle of that one, at 49, 23 on a card 120 wide.
    custom->imageView->setGeometry((custom->width() - 22) / 2, 12 + 11, 22, 22);
    sizeCards.emplace_back("Custom…", custom);

    // The change count starts at 0 and only grows, so -2 can never equal it and the clipboard is
    // read afresh for every build.
    clipSeen = -2;
    refreshClipboardCard();

    const int64_t asked = builds;
    RecentFiles::available(8, [self, asked, keptPlace](std::vector<std::string> paths) {
        // The answer may come after the window is gone or after a newer build. Without this test
        // an old answer would add a second Recent section to the new contents.
        if (!self || self->builds != asked) return;
        if (!paths.empty()) self->showRecent(paths);
        if (keptPlace < 0) return;
        // The order matters: with the held height released, place can shrink the contents to their
        // true height, and only then does the scroll bar have the right range for the old
        // position.
        self->content->setMinimumHeight(0);
        self->place();
        self->scroll->verticalScrollBar()->setValue(keptPlace);
    });
}

// Shared by the ready sizes, "Custom…" and the clipboard card. The placeholder is hidden as only
// recent files use it.
StartCard* StartWindow::sizeLikeCard(const QString& name, const QString& line) {
    auto* card = new StartCard(120, 124, content);
    card->name->setText(name);
    card->name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    card->name->setWordWrap(true);
    card->line->setText(line);
    card->line->setAlignment(Qt::AlignCenter);
    card->placeholder->hide();
    card->show();
    return card;
}

void StartWindow::layoutSizeCard(StartCard* card) {
    const int w = card->width();
    const int bw = card->pictureBox->width(), bh = card->pictureBox->height();
    // Centres the box in a band 48 high that starts 10 down. On a card 120 wide, a 40 by 22 box
    // lands at 40, 23.
    card->pictureBox->move((w - bw) / 2, (48 - bh) / 2 + 10);
    card->imageView->setGeometry((w - 44) / 2, 12, 44, 44);
    card->name->setGeometry(6, 64, w - 12, 34);
    card->line->setGeometry(6, 98, w - 12, 16);
}

// Makes the clipboard card anew on every call, but reads the clipboard only after a change;
// otherwise the picture kept in clipPicture serves again.
void StartWindow::refreshClipboardCard() {
    // Our own copy in self-check mode never reaches the system clipboard, so it
    // is looked at every time.
    const int64_t count = clipboardChanges;
    if (SelfCheck::active() || count != clipSeen) {
        clipSeen = count;
        const std::optional<PictureClipboard::Picture> clip = PictureClipboard::clipboardPicture();
        clipPicture = clip ? clip->bitmap : nullptr;
    }
    if (clipCard) {
        clipCard->hide();
        clipCard->setParent(nullptr);
        clipCard->deleteLater();
        clipCard = nullptr;
    }
    if (clipPicture && clipPicture->w > 0 && clipPicture->h > 0) {
        const Bitmap32& picture = *clipPicture;
        StartCard* card = sizeLikeCard("From clipboard", QString::fromStdString(StartData::sizeText(picture.w, picture.h)));
        card->name->setAlignment(Qt::AlignCenter);
        card->setToolTip(QString::fromStdString(
            Shortcuts::tip("A new picture of the one on the clipboard, at its size", Cmd::paste, "  ")));
        std::shared_ptr<const Bitmap32> preview = clipPicture;
        const int64_t longer = std::max(picture.w, picture.h);
        // Only larger pictures are reduced: 88 by 60 becomes 44 by 30. A side that would be cut to
        // 0 is held at 1, so a very thin picture still has a preview.
        if (longer > 44) {
            const double factor = 44.0 / double(longer);
            preview = Ops::resize(picture, std::max<int64_t>(1, int64_t(double(picture.w) * factor)),
                                  std::max<int64_t>(1, int64_t(double(picture.h) * factor)), Resampling::bilinear);
        }
        card->imageView->setPixmap(QPixmap::fromImage(imageOf(*preview, false)));
        card->imageView->border = Theme::blue();
        card->pictureBox->resize(0, 0);
        // The click reads the clipboard again instead of using the picture kept for the preview.
        card->onClick = [] { pasteNewPicture(); };
        layoutSizeCard(card);
        const int pw = int(preview->w), ph = int(preview->h);
        // Makes the view exactly as large as the preview, so nothing is scaled again and the blue
        // frame sits on the picture's edge. A 16 by 16 picture goes to 52, 26.
        card->imageView->setGeometry((card->width() - pw) / 2, (48 - ph) / 2 + 10, pw, ph);
        clipCard = card;
    }
    // Needed without a card as well, so that the grid closes the gap an old one left.
    place();
}

void StartWindow::showRecent(const std::vector<std::string>& paths) {
    QLabel* heading = semiboldLabel("Recent", 12.5, Theme::dim());
    heading->setParent(content);
    auto* clear = new QPushButton("Clear", content);
    clear->setFlat(true);
    Theme::tint(clear, Theme::blue());
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setToolTip("Take every picture off this list (the files stay where they are)");
    QPointer<StartWindow> self(this);
    // Clearing ends in a full rebuild that also removes this button, which works because build
    // deletes its widgets later and not during the click.
    QObject::connect(clear, &QPushButton::clicked, this, [self] {
        RecentFiles::clear();
        if (self) self->build();
    });
    // place reads the heading and the button from here by position, and takes a filled list as the
    // sign that there is a Recent section.
    recentHead = {heading, clear};
    heading->show();
    clear->show();
    for (const std::string& path : paths) recentCards.push_back(recentCard(path));
    place();
}

StartCard* StartWindow::recentCard(const std::string& path) {
    const RecentCard texts(path, RecentList::when(RecentList::lowered(path), RecentFiles::times()));
    auto* card = new StartCard(172, 161, content);
    card->path = path;
    card->setToolTip(QString::fromStdString(path));
    auto* box = static_cast<CardBox*>(card->pictureBox);
    box->setGeometry(8, 8, 156, 104);
    box->fill = Theme::bg();
    box->radius = 7;
    card->placeholder->setText(QString::fromStdString(texts.kind));
    card->placeholder->setGeometry(8, 51, 156, 18);
    QColor faded = Theme::dim();
    faded.setAlphaF(float(faded.alphaF() * 0.6));
    Theme::tint(card->placeholder, faded);
    card->imageView->setGeometry(12, 12, 148, 96);
    card->name->setText(QString::fromStdString(texts.name));
    card->name->setGeometry(10, 119, 152, 18);
    card->line->setText(QString::fromStdString(texts.when));
    card->line->setGeometry(10, 137, 152, 16);
    QPointer<StartWindow> self(this);
    card->onClick = [path] { open(path); };
    card->menu = {{"Open", [path] { open(path); }},
                  {"Remove from list", [self, path] {
                       RecentFiles::remove(path);
                       // Keeps the scroll position, so taking one file off the list does not throw
                       // the user back to the top.
                       if (self) self->build(true);
                   }}};
    // The thumbnail may arrive after a rebuild has deleted the card, and the guarded pointer is
    // null by then. Without a usable thumbnail the file's kind stays on show.
    QPointer<StartCard> guarded(card);
    RecentThumbs::get(path, [guarded](std::shared_ptr<Bitmap32> thumb) {
        if (!guarded || !thumb) return;
        const QImage image = imageOf(*thumb, false);
        if (image.isNull()) return;
        guarded->imageView->setPixmap(QPixmap::fromImage(image));
        // The placeholder lies above the picture and would be written across it.
        guarded->placeholder->hide();
    });
    card->show();
    return card;
}

void StartWindow::place() {
    // The viewport can change size before the first build has made any contents, and then there is
    // nothing to lay out.
    if (!content || !icon) return;
    const QSize area = scroll->viewport()->size();
    StartData::LayoutInput in;
    in.width = area.width();
    in.height = area.height();
    QWidget* newButton = parts.size() == 6 ? parts[2] : nullptr;
    QWidget* openButton = parts.size() == 6 ? parts[3] : nullptr;
    if (newButton) in.newWidth = newButton->sizeHint().width() + 28;
    if (openButton) in.openWidth = openButton->sizeHint().width() + 28;
    // The clipboard card comes first, then the ready sizes, with "Custom…" last. The sizes go in
    // and the boxes come back in this same order, so card i takes box i.
    std::vector<StartCard*> grid;
    if (clipCard) grid.push_back(clipCard);
    for (const auto& entry : sizeCards) grid.push_back(entry.second);
    for (StartCard* card : grid) in.gridCards.push_back(cardSizeOf(card));
    for (StartCard* card : recentCards) in.recentCards.push_back(cardSizeOf(card));
    in.recent = !recentHead.empty();
    // The last choice about the icon goes in and the new one is kept, so a layout can depend on
    // the one before it and not only on the window's size.
    const StartData::Layout layout = StartData::settle(in, iconAside);
    iconAside = layout.iconAside;
    icon->setVisible(!iconAside);
    if (!iconAside) placeView(icon, layout.icon);
    if (parts.size() == 6) {
        const StartData::Box boxes[] = {layout.title,      layout.byline, layout.newButton,
                                        layout.openButton, layout.hint,   layout.sizeHeading};
        for (size_t i = 0; i < 6; ++i) placeView(parts[i], boxes[i]);
        for (size_t i = 0; i < grid.size(); ++i) placeView(grid[i], layout.gridCards[i]);
        if (recentHead.size() == 2) {
            placeView(recentHead[0], layout.recentHeading);
            placeView(recentHead[1], layout.clear);
            for (size_t i = 0; i < recentCards.size(); ++i) placeView(recentCards[i], layout.recentCards[i]);
        }
    }
    // The height is rounded up so that the last row is not cut. This resize can bring up the
    // scroll bar, which narrows the viewport and leads back here through eventFilter.
    content->resize(area.width(), int(std::ceil(layout.contentHeight)));
}

void StartWindow::keyPressEvent(QKeyEvent* event) {
    // Return is the New button's key; only what reaches this window takes it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        // The test leaves the keypad flag out, so Enter on the keypad works too. With Ctrl, Shift
        // or Alt held the key goes to the base class instead.
        event->accept();
        PictureDocumentController::shared().newDocument();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool StartWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll->viewport() && event->type() == QEvent::Resize) place();
    return QMainWindow::eventFilter(watched, event);
}

void StartWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // This event comes on losing activation as well, hence the isActiveWindow test. Coming back is
    // when another program may have changed the clipboard, and six parts mean a build has been
    // done.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && parts.size() == 6) refreshClipboardCard();
}

void StartWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Asks for a copy, so that the program the drag came from does not take it for a move and
    // remove its files. What is being dragged is only looked at on the drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void StartWindow::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void StartWindow::dropEvent(QDropEvent* event) {
    std::vector<std::filesystem::path> files;
    if (event->mimeData())
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    // Web addresses, text and other data without a local file leave the list empty, and the drop
    // is turned down.
    if (files.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    for (const auto& file : files) open(file);
}

void StartWindow::open(const std::filesystem::path& file) { PictureDocumentController::openFiles({file}); }

void StartWindow::newSized(int64_t w, int64_t h, double dpi) {
    const int64_t choice = UserDefaults::standard().integer("new.back").value_or(0);
    // When the choice yields no colour, the new picture is made with 0.
    const std::optional<uint32_t> colour = StartData::backColour(choice, savedBack());
    openUntitled(PictureDocument::blank(w, h, dpi, colour.value_or(0)), "New");
}

void StartWindow::pasteNewPicture() {
    const std::optional<PictureClipboard::Picture> clip = PictureClipboard::clipboardPicture();
    // The clipboard may have changed since the card was drawn, so a missing picture is answered
    // with a beep.
    if (!clip || !clip->bitmap) {
        UI::beep();
        return;
    }
    // The clipboard's own position means nothing in a picture of its size.
    openUntitled(ImageFiles::backgroundDocument(*clip->bitmap, 72.0), "Paste");
}

void StartWindow::showNow() {
    if (!shown) shown = new StartWindow;
    // Built again on every showing, so the recent files and the clipboard card are up to date.
    shown->build();
    if (!SelfCheck::active()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // The frame includes the title bar, and move places the frame's corner, so the whole
            // window is centred in the part of the screen that panels leave free.
            QRect frame = shown->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            shown->move(frame.topLeft());
        }
    }
    bringToFront(shown);
}

namespace {

// Shown once no dialog asks first: a file opened at start-up may be asking for
// its size (an SVG) or its pages (a PDF), and the start window would cover
// that dialog. Once it closes with nothing opened, the start window comes.
void showOnceNoDialogAsks() {
    if (SelfCheck::active()) return;
    if (PictureDocumentController::shared().quitting()) return;
    // Every test runs again on each try, so a picture opened while a dialog was up ends the
    // waiting.
    if (!PictureDocumentController::shared().documents().empty()) return;
    // A running batch closes each of its pictures before opening the next.
    if (QApplication::activeModalWidget() || BatchSheet::progressWindow) {
        QTimer::singleShot(100, showOnceNoDialogAsks);
        return;
    }
    StartWindow::showNow();
}

} // namespace

void StartWindow::showIfNothingOpen() {
    // The last picture closing for a quit leaves nothing to show.
    if (PictureDocumentController::shared().quitting()) return;
    // Waits for the event loop, so the work that closed the last picture is finished before the
    // documents are counted.
    QTimer::singleShot(0, showOnceNoDialogAsks);
}

void StartWindow::closeEvent(QCloseEvent* event) {
    // With no picture open the start window is the application's only window;
    // closing it quits, through the review of unsaved pictures.
    if (PictureDocumentController::shared().documents().empty()) {
        // The window stays for now, and quitting starts only after this handler has returned. If
        // the quit is called off, the window is still there.
        event->ignore();
        QTimer::singleShot(0, [] { PictureDocumentController::terminate(); });
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace vintor
