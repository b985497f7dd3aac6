#include "VintorPicture/Controls/ParamViews.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Commands/NumberEntry.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace vintor {

double ParamRow::rounded(const ParamSpec& spec, double value) {
    const double p = std::pow(10.0, double(std::clamp<int64_t>(spec.decimals, 0, 12)));
    const double v = std::round(value * p) / p;
    return std::clamp(v, spec.min, std::max(spec.min, spec.max));
}

std::string ParamRow::format(const ParamSpec& spec, double value) {
    char buffer[400];
    if (!std::isfinite(value)) return "";
    if (spec.decimals < 1) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(value), std::chars_format::fixed, 0);
        std::string text(buffer, result.ptr);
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
    field = new QLineEdit;
    field->setFixedWidth(54);
    field->setAlignment(Qt::AlignRight);
    QFont small = field->font();
    small.setPixelSize(11);
    field->setFont(small);
    unit = Theme::label(QString::fromStdString(spec.unit).trimmed(), 11, Theme::dim());
    unit->setFixedWidth(unitWidth);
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
    slider->released = [self] {
        if (self && self->committed) self->committed();
    };
    connect(field, &QLineEdit::returnPressed, this, &ParamRow::typed);
    connect(field, &QLineEdit::editingFinished, this, [this] {
        // Leaving the field after Return has nothing new to take.
        if (field->text().toStdString() != format(spec, value)) typed();
    });
    showValue();
}

void ParamRow::showValue() {
    const double span = spec.max - spec.min;
    slider->setPosition(span > 0 ? (value - spec.min) / span : 0);
    field->setText(QString::fromStdString(format(spec, value)));
}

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
    showValue();
    if (changed) changed(value);
    if (committed) committed();
}

void ParamRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (doubleClicked) {
        doubleClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace vintor
