/*
 * Builds rows that edit one number each, and panels that stack such rows with check boxes, pop-ups
 * and colour wells. In a row, a slider move, a typed number or a step is rounded into value,
 * showValue writes that back to both widgets, and only then do the callbacks run. A panel's
 * controls report to set(), which updates values before it calls changed. The lambdas hold their
 * row or panel through a QPointer, so a late call after its destruction does nothing.
 */
#include "VintorPicture/Controls/ParamViews.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Commands/NumberEntry.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace vintor {

// With one decimal 2.37 becomes 23.7, then 24, then 2.4. Clamping comes after rounding, so a limit
// finer than the decimals still holds: with a maximum of 0.25, the value 0.25 rounds to 0.3 and is
// brought back to 0.25. The inner max keeps the bounds in order for std::clamp when max is below
// min; the result is then min.
double ParamRow::rounded(const ParamSpec& spec, double value) {
    const double p = std::pow(10.0, double(std::clamp<int64_t>(spec.decimals, 0, 12)));
    const double v = std::round(value * p) / p;
    return std::clamp(v, spec.min, std::max(spec.min, spec.max));
}

std::string ParamRow::format(const ParamSpec& spec, double value) {
    // Room for the longest fixed text of a double: 309 digits before the point, a sign, the point
    // and up to 12 decimals.
    char buffer[400];
    if (!std::isfinite(value)) return "";
    if (spec.decimals < 1) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(value), std::chars_format::fixed, 0);
        std::string text(buffer, result.ptr);
        // Rounding -0.4 gives negative zero, which would print with its sign.
        return text == "-0" ? "0" : text;
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                      int(std::min<int64_t>(spec.decimals, 12)));
    return std::string(buffer, result.ptr);
}

ParamRow::ParamRow(ParamSpec described, double start, int labelWidth, int unitWidth, QWidget* parent)
    : QWidget(parent), spec(std::move(described)), value(start) {
    setFixedHeight(24);
    resize(330, 24);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    name = Theme::label(QString::fromStdString(spec.name), 12, Theme::text());
    name->setFixedWidth(labelWidth);
    slider = new TrackingSlider;
    slider->setMinimumWidth(60);
    field = new ValueField;
    field->setFixedWidth(54);
    unit = Theme::label(QString::fromStdString(spec.unit).trimmed(), 11, Theme::dim());
    unit->setFixedWidth(unitWidth);
    // The widgets are made without a parent; adding them to the layout makes them children of the
    // row, which then deletes them. Only the slider stretches, so it takes all the width the fixed
    // columns leave.
    line->addWidget(name);
    line->addSpacing(6);
    line->addWidget(slider, 1);
    line->addSpacing(8);
    line->addWidget(field);
    line->addSpacing(4);
    line->addWidget(unit);

    QPointer<ParamRow> self(this);
    slider->moved = [self](double) {
        if (self) self->slid();
    };
    // A release sends only committed, as the moves before it have already stored and reported the
    // value.
    slider->released = [self] {
        if (self && self->committed) self->committed();
    };
    slider->step = [self](int units) {
        if (self) self->stepBy(units);
    };
    // Copies the function, so it has to come after slider->step is set.
    field->step = slider->step;
    field->entered = [self](const QString&) {
        if (self) self->typed();
    };
    showValue();
}

void ParamRow::showValue() {
    const double span = spec.max - spec.min;
    // Turns the value into a fraction of the range: 50 in -100...100 gives 0.75. An empty range
    // gives 0 instead of a division by zero.
    slider->setPosition(span > 0 ? (value - spec.min) / span : 0);
    field->showText(QString::fromStdString(format(spec, value)));
}

// With range -100...100 and no decimals, position 0.753 means 50.6 and becomes 51; showValue then
// sets the slider to 0.755, so it agrees with the field. The commit is left to the release.
void ParamRow::slid() {
    value = rounded(spec, spec.min + slider->position() * (spec.max - spec.min));
    showValue();
    if (changed) changed(value);
}

void ParamRow::typed() {
    const std::optional<double> number = NumberEntry::typedNumber(field->text().toStdString());
    if (!number) {
        showValue();
        return;
    }
    value = rounded(spec, *number);
    // Rewrites the typed text too: 250 entered in a 0...100 row reads 100 afterwards.
    showValue();
    if (changed) changed(value);
    if (committed) committed();
}

void ParamRow::stepBy(int units) {
    const double unit = std::pow(10.0, -double(std::clamp<int64_t>(spec.decimals, 0, 12)));
    // The present value is rounded first because the starting value may be off the grid: 2.37 at
    // one decimal steps up from 2.4 to 2.5. The outer rounding removes binary drift and stops at
    // the range's ends, where an unchanged value is not reported.
    const double next = rounded(spec, rounded(spec, value) + units * unit);
    if (next == value) return;
    value = next;
    showValue();
    // The changed callback may delete this row, so its members are read again only while self is
    // still set.
    QPointer<ParamRow> self(this);
    if (changed) changed(value);
    if (self && committed) committed();
}

// A set callback uses up the double-click; otherwise the base class gets it.
void ParamRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (doubleClicked) {
        doubleClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

namespace {

// A choice value names the item it truncates to; one that is no number at
// all names the first item rather than none.
int paramPanelChoiceIndex(double value) {
    if (!std::isfinite(value)) return 0;
    // 2.9 picks item 2. Negative numbers end at -1, which a QComboBox takes as no selection, and
    // the upper bound keeps the cast to int in range.
    return int(std::clamp<int64_t>(toInt(value), -1, std::numeric_limits<int>::max()));
}

QWidget* paramPanelLine(QWidget* first, QWidget* second) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addStretch(1);
    return line;
}

} // namespace

ParamPanel::ParamPanel(std::vector<ParamSpec> specs, std::vector<double> start, double width, QWidget* parent)
    : QWidget(parent), values(std::move(start)) {
    const int panelWidth = int(std::clamp<int64_t>(ceilInt(width), 0, 100000));
    resize(panelWidth, 10);
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const bool narrow = width < 300;
    const int defaultName = narrow ? 78 : 112;
    nameColumn = defaultName;
    unitColumn = narrow ? 22 : 44;
    // Wide panels fit the name column to the longest slider or angle name, from 112 up to 180
    // points; narrow ones keep 78.
    if (!narrow) {
        const QFontMetricsF metrics(Theme::font(12));
        double widest = 0;
        for (const ParamSpec& spec : specs)
            if (spec.type == ParamType::slider || spec.type == ParamType::angle)
                widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(spec.name)) + 8);
        const int measured = int(std::ceil(widest));
        if (measured >= 112) nameColumn = std::min(measured, 180);
    }
    // The row grows by as much as the name column did, so the slider keeps its width: a name
    // column of 139 in a 330-point panel gives rows of 357.
    const int rowWidth = std::max(0, nameColumn + panelWidth - defaultName);

    QPointer<ParamPanel> self(this);
    std::optional<std::string> lastGroup;
    for (size_t i = 0; i < specs.size(); ++i) {
        const ParamSpec& spec = specs[i];
        const int64_t index = int64_t(i);
        const double value = i < values.size() ? values[i] : spec.defaultValue;
        // A description without a group gets no header and leaves lastGroup alone, so groups A,
        // none, A show one header, while A, B, A show three.
        if (spec.group && spec.group != lastGroup) {
            auto* header = Theme::label(QString::fromStdString(*spec.group), 12, Theme::text());
            header->setFont(Theme::font(12, QFont::DemiBold));
            header->setMaximumWidth(panelWidth);
            column->addWidget(header, 0, Qt::AlignLeft);
            headers.push_back(header);
            lastGroup = spec.group;
        }
        QWidget* control = nullptr;
        switch (spec.type) {
        case ParamType::slider:
        case ParamType::angle: {
            auto* row = new ParamRow(spec, value, nameColumn, unitColumn);
            row->setFixedWidth(rowWidth);
            // Passes false because the row reports its commit separately below; a drag thus gives
            // many changes and one commit.
            row->changed = [self, index](double v) {
                if (self) self->set(index, v, false);
            };
            row->committed = [self] {
                if (self && self->committed) self->committed();
            };
            control = row;
            break;
        }
        case ParamType::check: {
            // Shown as on from 0.5 up, but a click stores exactly 1 or 0 and commits at once,
            // being a finished gesture.
            QCheckBox* box = check(QString::fromStdString(spec.name), value >= 0.5, [self, index](bool on) {
                if (self) self->set(index, on ? 1 : 0, true);
            });
            box->setFont(Theme::font(12));
            control = box;
            break;
        }
        case ParamType::choice: {
            auto* name = Theme::label(QString::fromStdString(spec.name), 12, Theme::text());
            auto* popup = new QComboBox;
            popup->setFocusPolicy(Qt::NoFocus);
            if (spec.choices)
                for (const std::string& item : *spec.choices) popup->addItem(QString::fromStdString(item));
            popup->setCurrentIndex(paramPanelChoiceIndex(value));
            QPointer<QComboBox> weakPopup(popup);
            auto* handler = PopupHandler::attach(popup, [self, weakPopup, index] {
                if (self && weakPopup) self->set(index, weakPopup->currentIndex(), true);
            });
            // QComboBox emits activated only for a choice by the user, so setting the index in
            // code reports nothing.
            connect(popup, &QComboBox::activated, handler, &PopupHandler::fire);
            handlers.push_back(handler);
            control = paramPanelLine(name, popup);
            break;
        }
        case ParamType::color: {
            auto* name = Theme::label(QString::fromStdString(spec.name), 12, Theme::text());
            // The colour is kept as a number without alpha: 16711680 is 0xFF0000. The well gets it
            // with full alpha, and the top byte is masked off again on the way back.
            const uint32_t rgb = uint32_t(toInt(value)) & 0xFFFFFFu;
            auto* well = new ColourWell(0xFF000000u | rgb, QString(), [self, index](uint32_t pixel) {
                if (self) self->set(index, double(pixel & 0xFFFFFFu), true);
            }, 44);
            if (PopupHandler* handler = PopupHandler::of(well)) handlers.push_back(handler);
            control = paramPanelLine(name, well);
            break;
        }
        }
        column->addWidget(control, 0, Qt::AlignLeft);
        // One entry for each description keeps controls[i] in step with specs[i]. Headers also
        // take places in the layout, so layout positions do not match these indexes.
        controls.push_back(control);
    }
}

void ParamPanel::set(int64_t index, double value, bool commit) {
    if (index >= 0 && uint64_t(index) < values.size()) values[size_t(index)] = value;
    if (changed) changed();
    if (commit && committed) committed();
}

} // namespace vintor
