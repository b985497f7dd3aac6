/*
 * Edits a working list of gradient stops in a modal dialog and gives back a new gradient made from
 * it. The list is the shared state: the preview is drawn from it, and one row of controls is built
 * for each stop. The rows' callbacks write to the list by index, so a change in the number or
 * order of stops has to be followed by a rebuild. Moving a slider or picking a colour changes a
 * stop in place and repaints only the preview.
 */
#include "VintorPicture/Dialogs/GradientEditor.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// The width is also the number of colours asked of the gradient table, one for each column of the
// strip.
constexpr int geStripWidth = 320;
constexpr int geStripHeight = 26;

// The checkerboard of the preview and the wells: white where the 5-pixel
// cell's column and row agree in parity.
uint32_t geBackdrop(int64_t x, int64_t y) {
    // At (7, 2) the cell sum is 1 + 0, odd, so grey; at (7, 6) it is 1 + 1, even, so white.
    return ((x / 5 + y / 5) % 2) ? GradientPresets::swatchGrey : GradientPresets::swatchWhite;
}

} // namespace


GradientEditor::GradientEditor(const Gradient& gradient, QWidget* parent)
    : stops(gradient.stops), dialog(std::make_unique<QDialog>(parent)) {
    // Sorted before the first rebuild, so that the row numbers follow the places along the
    // gradient.
    sortStops();
    form.dialog = dialog.get();
    dialog->setWindowTitle("Gradient");
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(dialog.get());

    auto* heading = new QLabel("Gradient");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* informative = new QLabel(
        "Each stop has its place along the gradient and its colour (a colour's opacity makes it see-through).");
    informative->setWordWrap(true);
    informative->setFixedWidth(380);
    column->addWidget(informative);

    auto* accessory = new QWidget;
    accessory->setFixedWidth(380);
    auto* stack = new QVBoxLayout(accessory);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    preview = new QLabel;
    preview->setFixedSize(geStripWidth, geStripHeight);
    stack->addWidget(preview, 0, Qt::AlignLeft);
    listHost = new QWidget;
    list = new QVBoxLayout(listHost);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    list->setAlignment(Qt::AlignLeft);
    stack->addWidget(listHost, 0, Qt::AlignLeft);
    addButton = new QPushButton("Add Stop");
    // Without this, Enter would press Add Stop while it has the focus, instead of the default OK
    // button.
    addButton->setAutoDefault(false);
    QObject::connect(addButton, &QPushButton::clicked, addButton, [this] { addStop(); });
    stack->addWidget(addButton, 0, Qt::AlignLeft);
    auto* saveLine = new QHBoxLayout;
    saveAsPreset = new QCheckBox("Save as a preset named");
    name = new QLineEdit("My gradient");
    name->setFixedWidth(150);
    saveLine->addWidget(saveAsPreset);
    saveLine->addWidget(name);
    saveLine->addStretch(1);
    stack->addLayout(saveLine);
    column->addWidget(accessory);

    auto* buttons = new QDialogButtonBox;
    QPushButton* okButton = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    okButton->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    column->addWidget(buttons);

    // Comes last because it draws into the preview and fills the list layout, which must both
    // exist by now.
    rebuild();
}

// Defined here, where QDialog is a complete type, because the unique_ptr needs that to delete it.
// The widgets inside the dialog go with it, so the raw pointers to them are not deleted
// separately.
GradientEditor::~GradientEditor() = default;

GradientPtr GradientEditor::gradient() const { return std::make_shared<Gradient>(stops); }

// The sort is stable, so stops that share a place keep their relative order and the colours on
// either side of that place do not swap.
void GradientEditor::sortStops() {
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.at < b.at; });
}

Bitmap32 GradientEditor::previewPixels() const {
    // Uses the stops in their present order, which may be unsorted after a slider has moved one
    // past another.
    const std::vector<uint32_t> table = Gradient(stops).table(geStripWidth, false);
    Bitmap32 strip(geStripWidth, geStripHeight);
    for (int64_t y = 0; y < geStripHeight; ++y)
        for (int64_t x = 0; x < geStripWidth; ++x) strip(x, y) = Px::over(geBackdrop(x, y), table[size_t(x)], 255);
    return strip;
}

void GradientEditor::repaintPreview() {
    const QImage image = imageOf(previewPixels(), false);
    preview->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void GradientEditor::rebuild() {
    // A row may be the one whose callback runs now, so old rows go later.
    for (QWidget* w : rowWidgets) {
        // Deletion waits for the event loop, so the old row is taken out of the layout and hidden
        // now; otherwise it would show beside its replacement.
        list->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    rowWidgets.clear();
    rows.clear();
    repaintPreview();
    for (size_t m = 0; m < stops.size(); ++m) {
        auto* line = new QWidget(listHost);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        const ParamSpec spec{"Stop " + std::to_string(m + 1) + " at", 0, 100, 0, 0, "%", ParamType::slider,
                             std::nullopt, std::nullopt};
        Row row;
        // Places are stored from 0 to 1 and shown as whole percentages: 0.333 shows as 33. The
        // stop keeps its finer value until the control reports a change.
        row.place = new ParamRow(spec, std::round(stops[m].at * 100), 80, 18);
        row.place->setFixedWidth(250);
        row.place->changed = [this, m](double v) {
            // The index was fixed when the row was built, so it is checked against the present
            // list before use. A value of 37 is stored as 0.37.
            if (m >= stops.size()) return;
            stops[m].at = v / 100;
            repaintPreview();
        };
        // Only a typed place puts the rows in order; a slider keeps the numbers.
        row.place->committed = [this] {
            sortStops();
            rebuild();
        };
        // With no handler here, letting go of the slider does not sort the stops or remake the row
        // under the pointer.
        row.place->slider->released = nullptr;
        row.well = new ColourWell(
            stops[m].colour, {},
            [this, m](uint32_t c) {
                if (m >= stops.size()) return;
                // The colour is stored with its alpha, and since it has no effect on the order,
                // the rows can stay as they are.
                stops[m].colour = c;
                repaintPreview();
            },
            40);
        row.well->keepsAlpha = true;
        row.well->update();
        // A click here leads to the removal of the button's own row, which works because rebuild
        // defers the deletion.
        row.remove = Theme::iconButton("minus.circle", "Remove this stop", [this, m] { removeStop(m); });
        row.remove->setIcon(Theme::symbolIcon("minus.circle", 13));
        row.remove->setIconSize(QSize(13, 13));
        h->addWidget(row.place);
        h->addWidget(row.well);
        h->addWidget(row.remove);
        h->addStretch(1);
        list->addWidget(line);
        rowWidgets.push_back(line);
        rows.push_back(row);
    }
}

void GradientEditor::addStop() {
    // Of three evenly spread entries, the second is the middle. Its alpha is then forced to full,
    // and a table too short to have a middle gives opaque black.
    const std::vector<uint32_t> table = Gradient(stops).table(3, false);
    const uint32_t middle = (table.size() > 1 ? table[1] : 0) | 0xFF000000u;
    stops.push_back({0.5, middle});
    // The new stop was appended and the sort is stable, so it lands after any stop already at 0.5:
    // with stops at 0, 0.5 and 1 it becomes the third. Stops left out of order by a slider are put
    // right here too.
    sortStops();
    rebuild();
}

void GradientEditor::removeStop(size_t m) {
    // The index is checked as well as the count, since erasing past the end would be undefined.
    if (stops.size() <= 2 || m >= stops.size()) {
        UI::beep();
        return;
    }
    stops.erase(stops.begin() + std::ptrdiff_t(m));
    rebuild();
}

// Once accepted, the gradient is built first and is returned whatever becomes of the preset. An
// unticked box or a name that trimmedName rejects just skips the saving, and a failed save is
// reported without losing the edit.
GradientPtr GradientEditor::run() {
    dialog->adjustSize();
    if (!answerPrompt(form, "Gradient", [this] {
            if (const auto& prepare = UIAnswers::prepared<GradientEditor::Prepare>()) prepare(*this);
        }))
        return nullptr;
    GradientPtr result = gradient();
    if (!saveAsPreset->isChecked()) return result;
    const std::optional<QString> named = TextDialog::trimmedName(name->text());
    if (!named) return result;
    const std::string text = named->toStdString();
    if (GradientPresets::save(text, *result) == GradientPresets::SaveOutcome::failed)
        UI::tell("The gradient “" + text + "” could not be saved.",
                 "It is used now, but it is not among your presets.", {}, dialog->parentWidget());
    return result;
}

} // namespace vintor
