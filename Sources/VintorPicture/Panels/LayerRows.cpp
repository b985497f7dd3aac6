/*
 * Draws the layer list as a scrolling table that keeps row widgets just for the rows in sight.
 * LayerTable stores the running row offsets in tops, gets counts, heights, contents and drop
 * decisions from its owner through callbacks, and recycles cells through the spare list as rows
 * scroll. A LayerCell shows one layer, which it holds weakly, and sends clicks and renames to the
 * panel; ThumbView paints a picture or symbol and reports clicks on it. Scrolling and resizing
 * reuse the stored offsets, so a change in the number or height of rows needs reloadData.
 */
#include "VintorPicture/Panels/LayerRows.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/SmartFilterRows.hpp"
#include "VintorPicture/Shared/Commands/LayerBadges.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace vintor {

namespace {

const QString pixelTip = "Click to paint on the layer's pixels; Ctrl-click to select them";

// The named symbol drawn in one colour.
QPixmap tintedSymbol(const QString& symbol, int side, const QColor& colour) {
    // Rendered at twice the side for sharp edges on dense screens: a side of 13 gives 26 pixels.
    QPixmap pixmap = Theme::symbolIcon(symbol, side).pixmap(QSize(side, side), 2.0);
    if (pixmap.isNull()) return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already drawn and replaces the colour, so the fill takes the shape
    // of the symbol.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

void setSymbol(QToolButton* button, const QString& symbol, int side, const QColor& colour) {
    button->setIcon(QIcon(tintedSymbol(symbol, side, colour)));
    button->setIconSize(QSize(side, side));
}

// A source without a file name, or no source at all, reads "a picture"; the size is left out
// unless the width is known.
QString smartTip(const SmartObjectLayer& layer) {
    QString tip = "Smart object: ";
    const std::string file = layer.source ? layer.source->fileName : std::string();
    tip += file.empty() ? QString("a picture") : qtext(file);
    tip += " kept whole inside it";
    if (layer.source && layer.source->width > 0)
        tip += ", " + QString::number(layer.source->width) + " × " + QString::number(layer.source->height) + " px";
    tip += ".\nScaling and turning it draw it again from the original.  ·  Ctrl-click: select its pixels";
    return tip;
}

// Strips spaces and tabs at the ends; other white space stays. Text made of blanks alone gives an
// empty string, which endRename treats as no name.
QString trimmedBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    return text.mid(from, to - from);
}

} // namespace

// Thumbnails

ThumbView::ThumbView(QWidget* parent) : QLabel(parent), border(Theme::line()) {}

void ThumbView::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored so that they travel up to the table. A left press is accepted and
    // stops here, so the table does not select the row; what happens is up to the tapped callback.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (tapped) tapped(event->modifiers());
    event->accept();
}

void ThumbView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The table routes double clicks by where they land.
    event->ignore();
}

// A symbol takes precedence over an image. The opacity applies to the contents, while the border
// is drawn at full strength, so a faded mask still shows clearly whether it is the target.
void ThumbView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (background.alpha() > 0) painter.fillRect(rect(), background);
    if (!symbol.isEmpty()) {
        const QPixmap art = tintedSymbol(symbol, symbolSide, symbolTint);
        const QSize side(symbolSide, symbolSide);
        painter.drawPixmap(QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side), art);
    } else if (image && !image->isNull()) {
        // Proportional, up or down, centred.
        QSize fitted = image->size().scaled(size() - QSize(2, 2), Qt::KeepAspectRatio);
        // A very flat picture can scale to nothing: 1000 × 2 fitted into 42 × 30 gives a height of
        // 0, which is raised to 1 so that something is drawn.
        fitted = fitted.expandedTo(QSize(1, 1));
        painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                          *image);
    }
    painter.setOpacity(1);
    painter.setPen(QPen(border, borderWidth));
    // A pen is centred on its line, so the rectangle moves in by half the width to keep the whole
    // border inside. With a width of 2 in a 44 × 32 view it starts at 1, 1 and measures 42 × 30.
    const double half = borderWidth / 2.0;
    painter.drawRect(QRectF(half, half, width() - borderWidth, height() - borderWidth));
}

// Rows

LayerCell::LayerCell(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    eye = new QToolButton(this);
    eye->setAutoRaise(true);
    eye->setFocusPolicy(Qt::NoFocus);
    eye->setToolTip("Show or hide this layer");
    disclosure = new QToolButton(this);
    disclosure->setAutoRaise(true);
    disclosure->setFocusPolicy(Qt::NoFocus);
    thumb = new ThumbView(this);
    // The alpha comes to 20 of 255, a faint light ground behind transparent pictures.
    thumb->background = QColor(255, 255, 255, int(0.08 * 255 + 0.5));
    thumb->setToolTip(pixelTip);
    maskThumb = new ThumbView(this);
    maskThumb->setToolTip("The layer mask: click to paint on it (black hides, white shows); Ctrl-click to load it "
                          "as a selection");
    name = new QLineEdit(this);
    name->setFont(Theme::font(12));
    name->setFrame(false);
    name->setReadOnly(true);
    name->setFocusPolicy(Qt::NoFocus);
    // Shown as a label until renaming starts; clicks go to the row.
    name->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // eventFilter ends a rename when the editor loses focus and cancels it on Escape.
    name->installEventFilter(this);
    badges = Theme::label("", 10, Theme::dim());
    // Badges too long for one line wrap; the row is made taller for them.
    badges->setWordWrap(true);
    badges->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    badges->setParent(this);
    filtersBox = new QWidget(this);

    QObject::connect(eye, &QToolButton::clicked, this, [this] { eyeClicked(); });
    QObject::connect(disclosure, &QToolButton::clicked, this, [this] { disclosureClicked(); });
    thumb->tapped = [this](Qt::KeyboardModifiers m) { thumbTapped(m); };
    maskThumb->tapped = [this](Qt::KeyboardModifiers m) { maskTapped(m); };
    QObject::connect(name, &QLineEdit::returnPressed, this, [this] { nameEntered(); });
    setNameColour(Theme::text());
}

// Also picks the background from renaming(), so beginRename and stopEditing call it with the
// colour unchanged, after switching the read-only flag, to show or remove the editor's ground.
void LayerCell::setNameColour(const QColor& colour) {
    nameColour = colour;
    QPalette palette = name->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::Base, renaming() ? Theme::bg() : QColor(Qt::transparent));
    name->setPalette(palette);
}

void LayerCell::show(const LayerPtr& layer, int64_t rowDepth, const std::optional<QImage>& picture, bool shown) {
    // Must come before item changes: cancelling puts back the name of the old layer, and a
    // half-typed name cannot land on the new one.
    if (renaming()) cancelRename();
    item = layer;
    depth = rowDepth;
    setToolTip(QString());
    // Without a layer the cell keeps its previous contents on screen, but item is empty, so clicks
    // find nothing to act on.
    if (!layer) return;

    // Cells are recycled, so what the previous layer left has to be cleared: a folder symbol would
    // otherwise hide the next layer's picture.
    thumb->symbol.clear();
    thumb->image.reset();
    thumb->setToolTip(pixelTip);
    disclosureSymbol.clear();
    if (const auto* group = as<GroupLayer>(layer.get())) {
        disclosureSymbol = group->expanded ? "chevron.down" : "chevron.right";
        setSymbol(disclosure, disclosureSymbol, 10, Theme::dim());
        disclosure->setVisible(true);
        if (picture) thumb->image = picture;
        else {
            thumb->symbol = "folder";
            thumb->symbolTint = Theme::text();
        }
    } else if (const auto* adjustment = as<AdjustmentLayer>(layer.get())) {
        disclosure->setVisible(false);
        thumb->symbol = "slider.horizontal.3";
        thumb->symbolTint = Theme::text();
        // An adjustment layer may have no adjustment set; the tip then has an empty title.
        const std::string title = adjustment->adjust ? adjustment->adjust->spec().title : std::string();
        setToolTip("Adjustment layer: " + qtext(title));
    } else {
        disclosure->setVisible(false);
        thumb->image = picture;
        if (const auto* smart = as<SmartObjectLayer>(layer.get())) thumb->setToolTip(smartTip(*smart));
        else if (as<TextLayer>(layer.get())) thumb->setToolTip("Text  ·  Ctrl-click: select its shape");
    }
    thumb->update();

    name->setText(qtext(layer->name));
    // Shows the start of a name too long for the field, not its end.
    name->setCursorPosition(0);
    showLook(*layer, shown);

    // Settled before layoutRow, which reads whether the mask is hidden to place the name and
    // badges.
    maskThumb->setVisible(layer->mask != nullptr);
    maskThumb->opacity = layer->maskEnabled ? 1.0 : 0.35;
    // show receives no mask picture, so the old one is dropped rather than left standing for
    // another layer's mask.
    maskThumb->image.reset();

    showFilters(layer);
    layoutRow();
}

void LayerCell::showLook(const Layer& layer, bool shown) {
    // Only what differs is set again: playback shows a frame 30 times a second.
    const QString symbol = layer.visible ? "eye" : "eye.slash";
    const QColor tint = layer.visible ? Theme::text() : Theme::dim();
    if (symbol != eyeSymbol || tint != eyeTint) {
        eyeSymbol = symbol;
        eyeTint = tint;
        setSymbol(eye, eyeSymbol, 12, eyeTint);
    }
    // The eye follows the layer's own visible flag and the name follows shown, so a visible layer
    // can have an open eye and a dim name.
    if (const QColor colour = shown ? Theme::text() : Theme::dim(); colour != nameColour) setNameColour(colour);
    const QString joined = qtext(LayerBadges::joined(layer));
    badges->setText(joined);
    const std::optional<std::string> tip = LayerBadges::tip(layer);
    badges->setToolTip(tip ? qtext(*tip) : QString());
    // True when the label's hidden state does not fit its text. isHidden is used because isVisible
    // is also false while a parent is hidden. The row is laid out again since the name moves up to
    // make room for badges.
    if (badges->isHidden() == !joined.isEmpty()) {
        badges->setVisible(!joined.isEmpty());
        layoutRow();
    }
}

void LayerCell::markTarget(bool onMask, bool active) {
    // The pixels are marked only when there is a mask beside them; with a single thumbnail there
    // is no choice to show.
    const bool pixelsTarget = active && !onMask && !maskThumb->isHidden();
    thumb->border = pixelsTarget ? Theme::blue() : Theme::line();
    thumb->borderWidth = pixelsTarget ? 2 : 1;
    maskThumb->border = onMask ? Theme::blue() : Theme::line();
    maskThumb->borderWidth = onMask ? 2 : 1;
    thumb->update();
    maskThumb->update();
}

void LayerCell::showFilters(const LayerPtr& layer) {
    // The callback given to the filter rows may run after the panel has gone, so it holds a
    // guarded pointer and then returns null.
    QPointer<LayersPanel> owner = panel;
    const int lines = SmartFilterRows::fill(filtersBox, layer, [owner]() -> PictureWindowModel* {
        return owner ? owner->model() : nullptr;
    });
    filtersBox->setVisible(lines > 0);
}

namespace {

// The badge line runs from 21 to 35, which leaves it inside the 40 that layoutRow reserves above
// the filters.
constexpr int badgeTop = 21;
constexpr int badgeHeight = 14;

// Has to match the size given to the badges label in the constructor, because badgeExtra measures
// the text with this font.
const QFont& badgeFont() {
    static const QFont font = Theme::font(10);
    return font;
}

} // namespace

// At depth 2 the text starts at 44 + 28 + 44 + 8 = 124, or at 172 with a mask. The depth limit is
// the same as in layoutRow, so text and thumbnails stay in step.
int LayerCell::textLeft(int64_t depth, bool mask) {
    const int d = int(std::clamp<int64_t>(depth, 0, 1000));
    // The thumbnail (44 wide at 44 + 14 a level), the mask's 4 beyond it, then 8.
    return 44 + 14 * d + 44 + (mask ? 4 + 44 : 0) + 8;
}

// The height the badges need beyond one line, 0 when they fit. A row 200 wide at depth 0 without a
// mask leaves 200 - 96 - 6 = 98 for them; text that wraps to two lines there adds about one line.
// The row height given to the table must include this, or the filters below lose the room.
int LayerCell::badgeExtra(const QString& text, int rowWidth, int64_t depth, bool mask) {
    if (text.isEmpty()) return 0;
    // Deep nesting can push the text past the right edge; the width is kept at 1 or more for the
    // measuring.
    const int width = std::max(1, rowWidth - textLeft(depth, mask) - 6);
    const QFontMetrics metrics(badgeFont());
    if (metrics.horizontalAdvance(text) <= width) return 0;
    const int tall = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
    return std::max(0, tall - metrics.lineSpacing());
}

void LayerCell::layoutRow() {
    const int d = int(std::clamp<int64_t>(depth, 0, 1000));
    const int w = width(), h = height();
    eye->setGeometry(6, 10, 22, 20);
    disclosure->setGeometry(28 + 14 * d, 12, 14, 16);
    thumb->setGeometry(44 + 14 * d, 4, 44, 32);
    // QRect::right() is the last column inside, so 1 is added before the gap of 4. These numbers
    // have to agree with textLeft.
    maskThumb->setGeometry(thumb->geometry().right() + 1 + 4, 4, 44, 32);
    // Asks for the mask's own flag, since isVisible would be false too while the cell has not been
    // shown yet.
    const bool mask = !maskThumb->isHidden();
    const int t = textLeft(depth, mask);
    const bool hasBadges = !badges->text().isEmpty();
    // Without badges the name is centred in the 40 high band: 11 above, 18 of text, 11 below.
    name->setGeometry(t, hasBadges ? 4 : 11, w - t - 6, 18);
    const int extra = badgeExtra(badges->text(), w, depth, mask);
    badges->setGeometry(t, badgeTop, w - t - 6, badgeHeight + extra);
    const int left = 48 + 14 * d;
    // Filters start under that band, pushed down by the extra badge lines.
    const int filtersTop = 40 + extra;
    filtersBox->setGeometry(left, filtersTop, std::max(0, w - left), std::max(0, h - filtersTop));
    SmartFilterRows::stretch(filtersBox);
}

void LayerCell::resizeEvent(QResizeEvent*) { layoutRow(); }

void LayerCell::paintEvent(QPaintEvent*) {
    // The highlight is painted by the cell itself, so the child widgets come out on top of it.
    if (!selected) return;
    QPainter painter(this);
    QColor highlight = Theme::blue();
    highlight.setAlphaF(0.32f);
    painter.fillRect(rect(), highlight);
}

// The table selects rows; a row passes its clicks on.
void LayerCell::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void LayerCell::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }

// Null when the layer or the panel is gone. Otherwise the panel decides which layer stands for the
// one shown, and the click handlers act on that answer instead of on the stored pointer.
LayerPtr LayerCell::liveLayer() const {
    const LayerPtr layer = item.lock();
    if (!layer || !panel) return nullptr;
    return panel->live(layer);
}

void LayerCell::eyeClicked() {
    // Copied first and tested after liveLayer, because that call runs panel code and the panel
    // might not survive it.
    QPointer<LayersPanel> owner = panel;
    if (const LayerPtr layer = liveLayer(); layer && owner) owner->toggleVisible(layer);
}

void LayerCell::disclosureClicked() {
    QPointer<LayersPanel> owner = panel;
    const LayerPtr layer = liveLayer();
    auto* group = as<GroupLayer>(layer.get());
    if (!group || !owner) return;
    // Folding is set straight on the layer, not through a command; the reload then lets the rows
    // follow.
    group->expanded = !group->expanded;
    owner->reload();
}

void LayerCell::thumbTapped(Qt::KeyboardModifiers modifiers) {
    QPointer<LayersPanel> owner = panel;
    // The second argument tells the pixel thumbnail (false) from the mask (true).
    if (const LayerPtr layer = liveLayer(); layer && owner) owner->thumbClicked(layer, false, modifiers);
}

void LayerCell::maskTapped(Qt::KeyboardModifiers modifiers) {
    QPointer<LayersPanel> owner = panel;
    if (const LayerPtr layer = liveLayer(); layer && owner) owner->thumbClicked(layer, true, modifiers);
}

// The read-only flag is the sole record of an edit in progress, so it has to change first when one
// starts or stops.
bool LayerCell::renaming() const { return !name->isReadOnly(); }

void LayerCell::beginRename() {
    name->setReadOnly(false);
    name->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    name->setFocusPolicy(Qt::StrongFocus);
    setNameColour(nameColour);
    name->setFocus(Qt::OtherFocusReason);
    name->selectAll();
}

// The read-only flag goes on before the focus is dropped. clearFocus sends a FocusOut through
// eventFilter, which would call endRename again if renaming() were still true.
void LayerCell::stopEditing() {
    name->setReadOnly(true);
    name->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    name->setFocusPolicy(Qt::NoFocus);
    name->deselect();
    setNameColour(nameColour);
    if (name->hasFocus()) name->clearFocus();
}

// Typing "  Sky " renames the layer to "Sky". Blank text, or text equal to the present name, puts
// the name back without a rename. A second call finds no edit in progress and returns.
void LayerCell::endRename() {
    if (!renaming()) return;
    stopEditing();
    const LayerPtr layer = item.lock();
    const QString typed = name->text();
    const QString trimmed = trimmedBlanks(typed);
    if (layer && !trimmed.isEmpty() && typed != qtext(layer->name)) {
        if (panel) panel->rename(layer, trimmed.toStdString());
        return;
    }
    name->setText(layer ? qtext(layer->name) : QString());
}

void LayerCell::cancelRename() {
    if (!renaming()) return;
    stopEditing();
    const LayerPtr layer = item.lock();
    name->setText(layer ? qtext(layer->name) : QString());
}

void LayerCell::nameEntered() { endRename(); }

// Escape is consumed so that it cancels the rename and nothing else; a loss of focus keeps what
// was typed and still reaches the editor.
bool LayerCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name && renaming()) {
        if (event->type() == QEvent::FocusOut) endRename();
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelRename();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The table

LayerTable::LayerTable(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    Theme::fill(viewport(), Theme::panel());
    viewport()->setAcceptDrops(true);
    verticalScrollBar()->setSingleStep(20);
    // tops is never empty: it holds one more entry than there are rows, the last being the total
    // height. Code below relies on this when it reads back() or size() - 1, even before the first
    // reload.
    tops = {0};
}

// Rebuilds the offsets and fills the visible rows afresh. Row heights of 40 and 30 with a gap of 2
// would give tops of 0, 42 and 74. The offsets must be ready before updateRange and placeCells,
// which read them.
void LayerTable::reloadData() {
    const int64_t count = rowCount ? std::max<int64_t>(0, rowCount()) : 0;
    tops.assign(size_t(count) + 1, 0);
    for (int64_t r = 0; r < count; ++r) tops[size_t(r) + 1] = tops[size_t(r)] + rowHeight(r) + rowGap;
    // Handing back the cells makes placeCells treat the rows in sight as fresh and call fill for
    // them; the widgets themselves are kept for reuse.
    for (auto& [row, cell] : shown) {
        cell->hide();
        spare.push_back(cell);
    }
    shown.clear();
    // The selection holds row numbers, not layers: numbers past the end are dropped, and the
    // others stay even if another layer now sits there. selectionChanged is not called.
    for (auto it = selection.begin(); it != selection.end();) it = *it >= count ? selection.erase(it) : std::next(it);
    if (clickedRow >= count) clickedRow = -1;
    updateRange();
    placeCells();
}

// Compares the stored offsets with what the callbacks say now and changes nothing, so a caller can
// tell whether the layout is still right without a reload.
bool LayerTable::heightsHold() const {
    const int64_t count = rowCount ? std::max<int64_t>(0, rowCount()) : 0;
    if (count + 1 != int64_t(tops.size())) return false;
    for (int64_t r = 0; r < count; ++r)
        if (tops[size_t(r) + 1] - tops[size_t(r)] != rowHeight(r) + rowGap) return false;
    return true;
}

// Content of 500 in a view of 300 scrolls from 0 to 200; content that fits gives 0 to 0. Shrinking
// the range can move the bar, which runs placeCells through scrollContentsBy, so tops must already
// be current.
void LayerTable::updateRange() {
    const int64_t total = tops.back();
    const int visible = viewport()->height();
    verticalScrollBar()->setPageStep(std::max(1, visible));
    verticalScrollBar()->setRange(0, int(std::clamp<int64_t>(total - visible, 0, INT32_MAX)));
}

// Gives a cell to each row that touches the view. With tops of 0, 42, 84 and 126, a scroll
// position of 50 and a view 60 high, first is 1 and last is 3, so rows 1 and 2 are placed.
void LayerTable::placeCells() {
    const int64_t count = int64_t(tops.size()) - 1;
    const int64_t from = verticalScrollBar()->value(), to = from + viewport()->height();
    // The first row whose bottom is below the top edge.
    int64_t first = int64_t(std::upper_bound(tops.begin(), tops.end(), from) - tops.begin()) - 1;
    first = std::clamp<int64_t>(first, 0, count);
    int64_t last = first;
    while (last < count && tops[size_t(last)] < to) ++last;

    // Rows that left the view give up their cells first, so the loop below can reuse them before
    // it makes new ones.
    for (auto it = shown.begin(); it != shown.end();) {
        if (it->first < first || it->first >= last) {
            it->second->hide();
            spare.push_back(it->second);
            it = shown.erase(it);
        } else ++it;
    }
    bool vendedAny = false;
    for (int64_t r = first; r < last; ++r) {
        // Looking up a missing row inserts a null pointer, which is how a row new to the view is
        // recognised.
        LayerCell*& cell = shown[r];
        const bool fresh = cell == nullptr;
        if (fresh) {
            if (!spare.empty()) {
                cell = spare.back();
                spare.pop_back();
            } else {
                cell = new LayerCell(viewport());
                ++cellsMade;
            }
        }
        const int height = int(tops[size_t(r) + 1] - tops[size_t(r)]) - rowGap;
        cell->setGeometry(0, int(tops[size_t(r)] - from), viewport()->width(), height);
        cell->selected = selection.count(r) > 0;
        // Cells that stay in view are moved but not filled again. The geometry is set beforehand,
        // so fill can lay the row out at its real size.
        if (fresh) {
            vendedAny = true;
            vended.insert(r);
            if (fill) fill(r, cell);
        }
        cell->setVisible(true);
        cell->update();
    }
    // Called once per pass, after the cells are in place, and not when a scroll brought no new
    // row.
    if (vendedAny && rowsShown) rowsShown();
}

std::vector<int64_t> LayerTable::rowsInSight() const {
    std::vector<int64_t> out;
    out.reserve(shown.size());
    for (const auto& entry : shown) out.push_back(entry.first);
    return out;
}

// Sets the selection from code and does not call selectionChanged, so the owner does not hear its
// own change. Rows out of range are dropped; the anchor is stored as given and checked in click.
void LayerTable::selectRows(const std::set<int64_t>& rows, int64_t anchorRow) {
    const int64_t count = int64_t(tops.size()) - 1;
    selection.clear();
    for (int64_t r : rows)
        if (r >= 0 && r < count) selection.insert(r);
    anchor = anchorRow;
    for (auto& [row, cell] : shown) {
        cell->selected = selection.count(row) > 0;
        cell->update();
    }
}

// Scrolls no further than needed. A row from 84 to 124 in a view 100 high at position 0 moves the
// bar to 24; a row already in full view moves nothing.
void LayerTable::scrollRowToVisible(int64_t row) {
    if (row < 0 || row + 1 >= int64_t(tops.size())) return;
    const int64_t top = tops[size_t(row)], bottom = tops[size_t(row) + 1] - rowGap;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) bar->setValue(int(top));
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(int(std::min<int64_t>(bottom - viewport()->height(), bar->maximum())));
}

// Takes a height within the view. The gap under a row belongs to that row, and a point past the
// last row gives -1.
int64_t LayerTable::rowAt(int y) const {
    const int64_t at = int64_t(y) + verticalScrollBar()->value();
    if (at < 0 || at >= tops.back()) return -1;
    const int64_t row = int64_t(std::upper_bound(tops.begin(), tops.end(), at) - tops.begin()) - 1;
    return row >= 0 && row + 1 < int64_t(tops.size()) ? row : -1;
}

// Accepts the row count itself and then gives the total height, the place of a line after the last
// row.
int64_t LayerTable::rowTop(int64_t row) const {
    return row >= 0 && row < int64_t(tops.size()) ? tops[size_t(row)] : -1;
}

LayerCell* LayerTable::cellAt(int64_t row) const {
    const auto it = shown.find(row);
    return it == shown.end() ? nullptr : it->second;
}

// Shift selects from the anchor to the row and leaves the anchor alone: with anchor 2, a click on
// 5 selects 2 to 5, and one on 1 then selects 1 to 2. Ctrl as well adds that span to the
// selection. Ctrl alone toggles the row and, like a plain click, moves the anchor.
void LayerTable::click(int64_t row, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || row + 1 >= int64_t(tops.size())) return;
    clickedRow = row;
    std::set<int64_t> next;
    if (modifiers & Qt::ShiftModifier) {
        // An anchor that no longer names a row falls back to the clicked row.
        const int64_t from = anchor >= 0 && anchor + 1 < int64_t(tops.size()) ? anchor : row;
        for (int64_t r = std::min(from, row); r <= std::max(from, row); ++r) next.insert(r);
        if (modifiers & Qt::ControlModifier) next.insert(selection.begin(), selection.end());
    } else if (modifiers & Qt::ControlModifier) {
        next = selection;
        // The selection is never left empty.
        if (next.count(row) && next.size() > 1) next.erase(row);
        else next.insert(row);
        anchor = row;
    } else {
        next = {row};
        anchor = row;
    }
    // Clicking what is already selected reports nothing, though clickedRow and the anchor may have
    // changed.
    if (next == selection) return;
    selection = next;
    for (auto& [r, cell] : shown) {
        cell->selected = selection.count(r) > 0;
        cell->update();
    }
    if (selectionChanged) selectionChanged();
}

// The offsets are kept as they are; rows whose height depends on the width need reloadData.
void LayerTable::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
    for (auto& [row, cell] : shown) cell->resize(viewport()->width(), cell->height());
    placeCells();
}

// Replaces the usual pixel scrolling: the cells are placed again from the bar's value.
void LayerTable::scrollContentsBy(int, int) { placeCells(); }

void LayerTable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressedAt = event->position().toPoint();
    // A press below the rows gives -1, which leaves the selection as it is and rules out a drag.
    pressedRow = rowAt(pressedAt.y());
    click(pressedRow, event->modifiers());
}

void LayerTable::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || pressedRow < 0 || !dragData) return;
    if ((event->position().toPoint() - pressedAt).manhattanLength() < QApplication::startDragDistance()) return;
    const int64_t row = pressedRow;
    // Cleared before the drag begins, so one press starts at most one drag, even when dragData
    // returns nothing.
    pressedRow = -1;
    QMimeData* data = dragData(row);
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // exec does not return until the drag is over, so the drop may already have changed the rows
    // by then.
    drag->exec(Qt::MoveAction);
}

// A row 42 high has quarters of 10: offsets 0 to 9 mean the line above it, 32 to 41 the line
// below, 10 to 31 the row itself. Past the last row the place is the end of the list.
std::pair<int64_t, bool> LayerTable::dropPlace(int y) const {
    const int64_t count = int64_t(tops.size()) - 1;
    const int64_t row = rowAt(y);
    if (row < 0) return {count, false};
    const int64_t at = int64_t(y) + verticalScrollBar()->value();
    const int64_t top = tops[size_t(row)], height = tops[size_t(row) + 1] - top;
    // The outer quarters put the line between rows; the middle drops onto the row.
    if (at - top < height / 4) return {row, false};
    if (top + height - at <= height / 4) return {row + 1, false};
    return {row, true};
}

void LayerTable::dragEnterEvent(QDragEnterEvent* event) {
    // Accepted on the mere presence of a validator, because move events follow only an accepted
    // enter; dragMoveEvent judges the actual place.
    if (validateDrop) event->acceptProposedAction();
    else event->ignore();
}

void LayerTable::dragMoveEvent(QDragMoveEvent* event) {
    const auto [proposed, onto] = dropPlace(int(event->position().y()));
    // The source is null for a drag from another application, so that never counts as coming from
    // here.
    const bool fromHere = event->source() == this;
    if (validateDrop && validateDrop(event->mimeData(), proposed, onto, fromHere)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else event->ignore();
}

void LayerTable::dropEvent(QDropEvent* event) {
    // Worked out the same way as in dragMoveEvent, so the drop lands where the last move was
    // judged.
    const auto [proposed, onto] = dropPlace(int(event->position().y()));
    const bool fromHere = event->source() == this;
    if (acceptDrop && acceptDrop(event->mimeData(), proposed, onto, fromHere)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else event->ignore();
}

// The first press of the pair went through mousePressEvent, so the row has been through click
// before doubleClicked is called.
void LayerTable::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int64_t row = rowAt(int(event->position().y()));
    if (row >= 0 && doubleClicked) doubleClicked(row, event->position().toPoint());
}

void LayerTable::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint at = viewport()->mapFrom(this, event->pos());
    // The row is -1 below the last row, and the owner is still asked. A right press selects
    // nothing here, so making the row active is left to the callback.
    if (contextMenu) contextMenu(rowAt(at.y()), at);
}

} // namespace vintor
