/*
 * Builds a sheet whose controls write straight into the caller's TextSpec and then ask for a
 * preview. A control's callback stores its value first and calls previewIfOn second, so the
 * preview works from settings already changed. The controls exist before the sheet does, so they
 * share a guarded pointer that is filled in later. The sheet's own handlers turn OK, cancel and
 * Preview-off into done and restore.
 */
#include "VintorPicture/Dialogs/WarpTextSheet.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vintor::WarpTextSheet {

namespace {

constexpr int warpLabelWidth = 150;

struct WarpRow {
    const char* name;
    double TextSpec::*field;
};

// Bend must stay first: run takes rows[0] as the row to correct when a style is picked with no
// bend.
constexpr WarpRow warpRows[] = {
    {"Bend", &TextSpec::warpBend},
    {"Horizontal Distortion", &TextSpec::warpH},
    {"Vertical Distortion", &TextSpec::warpV},
};

} // namespace

SettingsSheet* run(TextSpec& spec, TypeTool& tool, QWidget* window, std::function<void()> preview,
                   std::function<void()> restore, std::function<void(bool)> done) {
    if (!window) return nullptr;
    TextSpec* edited = &spec;
    // The sheet is made after the controls it holds; they reach it through this.
    auto sheetRef = std::make_shared<QPointer<SettingsSheet>>();
    auto previewIfOn = [sheetRef] {
        // Null both before the sheet is assigned and after it is destroyed; in either case the
        // edit is kept and the preview skipped.
        const QPointer<SettingsSheet> sheet = *sheetRef;
        if (sheet && sheet->previewOn && sheet->onPreview) sheet->onPreview();
    };

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    std::vector<ParamRow*> rows;
    for (const WarpRow& row : warpRows) {
        auto* made = new ParamRow(ParamSpec::make(row.name, -100, 100, 0, 0, "%"), edited->*row.field,
                                  warpLabelWidth, 20);
        made->setFixedWidth(400);
        made->changed = [edited, field = row.field, previewIfOn](double v) {
            edited->*field = v;
            previewIfOn();
        };
        rows.push_back(made);
    }
    QPointer<ParamRow> bendRow(rows[0]);

    auto* style = new QComboBox;
    style->setFocusPolicy(Qt::NoFocus);
    style->setFixedWidth(180);
    for (const std::string_view name : textWarpNames) style->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    // Keeps a stored number outside the table from selecting nothing: -1 shows the first name, one
    // past the end shows the last. The spec itself keeps its number until a style is picked.
    style->setCurrentIndex(int(std::clamp<int64_t>(spec.warp, 0, int64_t(textWarpNames.size()) - 1)));
    tool.warpStylePopup = style;
    QPointer<QComboBox> styleRef(style);
    auto* styleHandler = PopupHandler::attach(style, [edited, styleRef, bendRow, previewIfOn] {
        // The popup's index is the stored style number, so the items must stay in the order of
        // textWarpNames.
        edited->warp = styleRef ? styleRef->currentIndex() : 0;
        // A style with no bend would look like none at all.
        if (edited->warp > 0 && edited->warpBend == 0) {
            // Picking style 3 with bend 0 gives bend 50, while a bend of -20 is kept. The row is
            // corrected by hand because the spec changed without it.
            edited->warpBend = 50;
            if (bendRow) {
                bendRow->value = 50;
                bendRow->showValue();
            }
        }
        previewIfOn();
    });
    // activated fires for a user's choice but not for setCurrentIndex, so filling the popup above
    // edits nothing.
    QObject::connect(style, &QComboBox::activated, styleHandler, &PopupHandler::fire);
    column->addWidget(labelledRow(QStringLiteral("Style"), style, warpLabelWidth), 0, Qt::AlignLeft);

    ChoiceControl* orientation = choice({QStringLiteral("Horizontal"), QStringLiteral("Vertical")},
                                        spec.warpVertical ? 1 : 0, [edited, previewIfOn](int chosen) {
                                            edited->warpVertical = chosen == 1;
                                            previewIfOn();
                                        });
    orientation->segment(0)->setToolTip(QStringLiteral("Along the text"));
    orientation->segment(1)->setToolTip(QStringLiteral("Down the text"));
    column->addWidget(labelledRow(QString(), orientation, warpLabelWidth), 0, Qt::AlignLeft);

    for (ParamRow* row : rows) column->addWidget(row, 0, Qt::AlignLeft);

    auto* sheet = new SettingsSheet(QStringLiteral("Warp Text"), content);
    *sheetRef = sheet;
    sheet->onPreview = std::move(preview);
    // The sheet turns Preview off through its cancel handler while it stays
    // open: only then is the layer's old look wanted back, and nothing ends.
    sheet->onCancel = [sheetRef, restore = std::move(restore), done] {
        // Relies on closed() being true by the time a real cancel arrives; otherwise done(false)
        // would not be sent.
        const QPointer<SettingsSheet> open = *sheetRef;
        if (open && !open->closed()) {
            if (restore) restore();
        } else if (done) {
            done(false);
        }
    };
    sheet->onOK = [done] {
        if (done) done(true);
    };
    // Comes last because a sheet that begins with Preview on needs onPreview already in place.
    sheet->run(window);
    return sheet;
}

} // namespace vintor::WarpTextSheet
