/*
 * Builds the type tool's character controls as a column of rows and wraps that column in a popup
 * frame. The builder takes one copy of the tool's current text spec to set the starting values,
 * then gives every control a handler that keeps only a weak pointer to the tool. When a control
 * changes, its handler goes through changeText, which locks the tool, runs one titled edit on the
 * spec and may then run a follow-up such as refreshing the options bar. Number rows come from
 * small tables that name a spec field and a scale, so display and storage convert by the same
 * factor.
 */
#include "VintorPicture/Panels/CharacterPanel.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/CommitKeyStack.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace vintor {

namespace {

using WeakTypeTool = std::weak_ptr<TypeTool>;

// One numeric row of the panel: the field shown times scale, rounded.
struct CharacterRow {
    const char* name;
    const char* title;
    double min;
    double max;
    double defaultValue;
    const char* unit;
    // Pointer to the member of TextSpec this row edits, so one builder serves every numeric field.
    // It is read through the spec copy when the row is made and written through the live spec when
    // the value changes.
    double TextSpec::*field;
    double scale;
};

// The scale turns a stored factor into a percentage: a leading of 1.2 is shown as 120, and a typed
// 150 is stored as 1.5. Minimum, maximum and default are in shown units, not stored ones.
constexpr CharacterRow lineSpacingRow{"Line spacing", "Line Spacing", 50, 300, 100, "%", &TextSpec::leading, 100};
constexpr CharacterRow trackingRow{"Tracking", "Tracking", -100, 800, 0, "", &TextSpec::tracking, 1};
constexpr CharacterRow baselineRow{"Baseline shift", "Baseline Shift", -500, 500, 0, "px", &TextSpec::baselineShift, 1};
constexpr CharacterRow paragraphRows[] = {
    {"Indent left", "Indent", 0, 2000, 0, "px", &TextSpec::indentLeft, 1},
    {"Indent right", "Indent", 0, 2000, 0, "px", &TextSpec::indentRight, 1},
    {"First line", "First Line Indent", -1000, 2000, 0, "px", &TextSpec::indentFirst, 1},
    {"Space before", "Space Before", 0, 2000, 0, "px", &TextSpec::spaceBefore, 1},
    {"Space after", "Space After", 0, 2000, 0, "px", &TextSpec::spaceAfter, 1},
};

constexpr int characterLabelWidth = 112;

// Runs change on the tool when it is still there.
void changeText(const WeakTypeTool& weak, const std::string& title, const std::function<void(TextSpec&)>& edit,
                const std::function<void(TypeTool&)>& after = {}) {
    // The lock keeps the tool alive until both the edit and the follow-up have run. If the tool is
    // already gone, the control's change is dropped without effect.
    const std::shared_ptr<TypeTool> tool = weak.lock();
    if (!tool) return;
    tool->change(title, edit);
    // Runs after the change, so the follow-up sees the tool with the edit already made. An empty
    // function means there is no follow-up.
    if (after) after(*tool);
}

QWidget* characterParamRow(const CharacterRow& row, const TextSpec& s, const WeakTypeTool& tool) {
    // Rounding affects only the number shown: a leading of 1.234 appears as 123, and the spec
    // keeps 1.234 until the row reports a change.
    auto* made = new ParamRow(ParamSpec::make(row.name, row.min, row.max, row.defaultValue, 0, row.unit),
                              std::round(s.*row.field * row.scale), characterLabelWidth, 28);
    made->setFixedWidth(332);
    const auto field = row.field;
    const double scale = row.scale;
    // Title, field and scale are captured by value, so the handler does not depend on the row
    // reference after this function returns.
    made->changed = [tool, title = std::string(row.title), field, scale](double v) {
        changeText(tool, title, [field, scale, v](TextSpec& t) { t.*field = v / scale; });
    };
    return made;
}

QLabel* characterHeading(const QString& title) {
    QLabel* heading = Theme::label(title, 13, Theme::blue());
    heading->setFont(Theme::font(13, QFont::DemiBold));
    return heading;
}

// The alignment symbols, drawn: four lines of text, short ones where a
// paragraph's lines end short, pushed to the side the alignment names.
struct AlignGlyph {
    // Line lengths as fractions of the drawable width, top line first.
    double widths[4];
    // 0 left, 1 centre, 2 right.
    int side;
};

// Indexed by the stored alignment number, so the order must match the segments and tooltips of the
// Align control. The two justified entries use side 0 because their full lines leave no slack to
// shift.
constexpr AlignGlyph alignGlyphs[] = {
    {{1, 0.6, 1, 0.6}, 0}, {{1, 0.6, 1, 0.6}, 1}, {{1, 0.6, 1, 0.6}, 2}, {{1, 1, 1, 0.6}, 0}, {{1, 1, 1, 1}, 0},
};

QPixmap alignPixmap(const AlignGlyph& glyph, int side, const QColor& colour) {
    const qreal ratio = 2;
    // The pixmap has twice the pixels in each direction, while the device pixel ratio lets the
    // painter go on working in logical units: side 13 gives 26 by 26 pixels drawn with coordinates
    // from 0 to 13.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
    const double left = 1.5;
    const double full = side - 3.0;
    for (int i = 0; i < 4; ++i) {
        const double w = full * glyph.widths[i];
        // The slack beside a short line is shared out by side. With side 13, full is 10 and a 0.6
        // line is 6 long, leaving 4: x is 1.5 for left, 3.5 for centre and 5.5 for right.
        const double x = left + (full - w) * glyph.side / 2.0;
        // Spreads four lines evenly from 2.5 to side - 2.5, which for side 13 is 2.5 to 10.5.
        const double y = 2.5 + i * (side - 5.0) / 3.0;
        painter.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
    return pixmap;
}

QIcon alignIcon(const AlignGlyph& glyph) {
    constexpr int side = 13;
    QIcon icon(alignPixmap(glyph, side, Theme::text()));
    // The On pixmap is used while a segment is checked, so the symbol changes to the colour meant
    // for the accent background.
    icon.addPixmap(alignPixmap(glyph, side, Theme::onAccent()), QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace

QWidget* buildCharacterPanel(const std::shared_ptr<TypeTool>& typeTool) {
    const TextSpec s = typeTool->current();
    const WeakTypeTool tool = typeTool;
    auto* stack = new CommitKeyStack(typeTool);
    // The cast relies on the CommitKeyStack constructor having installed a QVBoxLayout; changing
    // the layout there means changing this line too.
    auto* column = static_cast<QVBoxLayout*>(stack->layout());
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto add = [column](QWidget* view) { column->addWidget(view, 0, Qt::AlignLeft); };

    add(characterHeading(QStringLiteral("Character")));
    add(characterParamRow(lineSpacingRow, s, tool));
    add(characterParamRow(trackingRow, s, tool));

    auto* kerning = new QComboBox;
    kerning->setFont(Theme::font(11));
    kerning->setFocusPolicy(Qt::NoFocus);
    kerning->addItems({QStringLiteral("Metrics"), QStringLiteral("0")});
    // Any positive kerning selects the second entry, and zero or less selects Metrics. The handler
    // stores the entry's index, so the order of the two items is part of the stored value's
    // meaning.
    kerning->setCurrentIndex(s.kerning > 0 ? 1 : 0);
    kerning->setToolTip(QStringLiteral("Metrics: the font's own kerning pairs. 0: none"));
    auto* kerningHandler = PopupHandler::attach(kerning, [tool, kerning] {
        const int64_t chosen = kerning->currentIndex();
        changeText(tool, "Kerning", [chosen](TextSpec& t) { t.kerning = chosen; });
    });
    // QComboBox emits activated only for a choice by the user, so setting the index from code does
    // not edit the text.
    QObject::connect(kerning, &QComboBox::activated, kerningHandler, &PopupHandler::fire);
    add(labelledRow(QStringLiteral("Kerning"), kerning, characterLabelWidth));

    add(characterParamRow(baselineRow, s, tool));

    ChoiceControl* caps = choice({QStringLiteral("Normal"), QStringLiteral("All Caps"), QStringLiteral("Small Caps")},
                                 int(std::clamp<int64_t>(s.caps, 0, 2)), [tool](int chosen) {
                                     changeText(tool, "Caps", [chosen](TextSpec& t) { t.caps = chosen; });
                                 });
    const QString capsTips[] = {QStringLiteral("As typed"), QStringLiteral("Every letter a capital"),
                                QStringLiteral("Small letters as small capitals")};
    for (int i = 0; i < 3; ++i) caps->segment(i)->setToolTip(capsTips[i]);
    add(labelledRow(QStringLiteral("Caps"), caps, characterLabelWidth));

    struct StyleBox {
        const char* label;
        const char* title;
        bool TextSpec::*field;
        // The options bar shows this flag too.
        bool onBar;
    };
    static const StyleBox styleBoxes[] = {
        {"Faux Bold", "Bold", &TextSpec::bold, true},
        {"Faux Italic", "Italic", &TextSpec::italic, true},
        {"Underline", "Underline", &TextSpec::underline, true},
        {"Strikethrough", "Strikethrough", &TextSpec::strike, false},
    };
    auto* styles = new QWidget;
    auto* styleLine = new QHBoxLayout(styles);
    styleLine->setContentsMargins(0, 0, 0, 0);
    styleLine->setSpacing(3);
    for (const StyleBox& box : styleBoxes) {
        const auto field = box.field;
        const bool onBar = box.onBar;
        styleLine->addWidget(check(box.label, s.*field, [tool, field, onBar, title = std::string(box.title)](bool on) {
            changeText(tool, title, [field, on](TextSpec& t) { t.*field = on; },
                       [onBar](TypeTool& t) {
                           // Only flags also shown on the options bar need it brought into step;
                           // strikethrough skips this.
                           if (onBar) t.syncBar();
                       });
        }));
    }
    add(labelledRow(QStringLiteral("Style"), styles, characterLabelWidth));

    add(characterHeading(QStringLiteral("Paragraph")));

    // The labels start empty because the loop below gives each segment an icon. The segment number
    // is stored directly as the alignment, from 0 for left to 4 for justify all.
    ChoiceControl* align = choice({QString(), QString(), QString(), QString(), QString()},
                                  int(std::clamp<int64_t>(s.align, 0, 4)), [tool](int chosen) {
                                      changeText(tool, "Align Text", [chosen](TextSpec& t) { t.align = chosen; },
                                                 [](TypeTool& t) {
                                                     // The options are rebuilt after the new alignment
                                                     // has been set, and only if the tool's host still
                                                     // exists.
                                                     if (auto host = t.host.lock()) host->rebuildOptions();
                                                 });
                                  });
    const QString alignTips[] = {QStringLiteral("Left"), QStringLiteral("Centre"), QStringLiteral("Right"),
                                 QStringLiteral("Justify, last line left (text in a box)"),
                                 QStringLiteral("Justify all (text in a box)")};
    for (int i = 0; i < 5; ++i) {
        // The cast requires the segments made by choice to be QToolButtons, since button style is
        // not part of the base class.
        auto* segment = static_cast<QToolButton*>(align->segment(i));
        segment->setToolButtonStyle(Qt::ToolButtonIconOnly);
        segment->setIcon(alignIcon(alignGlyphs[i]));
        segment->setIconSize(QSize(13, 13));
        segment->setToolTip(alignTips[i]);
    }
    add(labelledRow(QStringLiteral("Align"), align, characterLabelWidth));

    for (const CharacterRow& row : paragraphRows) add(characterParamRow(row, s, tool));

    QLabel* note = Theme::label(QStringLiteral("Tracking is in thousandths of the text size. Justify and the right "
                                               "indent need text in a box (drag with the Type tool to make one)."),
                                11, Theme::dim());
    note->setWordWrap(true);
    // Aligned in its column the label would take its one-line size hint and
    // clip the wrapped lines: it gets its whole width and the height they need.
    note->setFixedWidth(330);
    // Must follow the font, word wrap and width settings, because heightForWidth measures the text
    // with them.
    note->setMinimumHeight(note->heightForWidth(330));
    add(note);

    return darkContainer(stack);
}

CharacterPopover::CharacterPopover(const std::shared_ptr<TypeTool>& tool, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose);
    setPalette(Theme::chromePalette());
    panel = buildCharacterPanel(tool);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(panel);
    adjustSize();
}

void CharacterPopover::showUnder(QWidget* anchor) {
    // Sizes the popup again just before placing it, so the position is worked out from its current
    // size.
    adjustSize();
    showPopupUnder(*this, anchor);
}

} // namespace vintor
