#include "VintorPicture/Controls/Controls.hpp"

#include "VintorEngine/Core/Core.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <cmath>
#include <cstring>

namespace vintor {

namespace {

QFont smallFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

// MARK: - TrackingSlider

TrackingSlider::TrackingSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, steps);
    setFocusPolicy(Qt::NoFocus);
    setTracking(true);
    connect(this, &QSlider::valueChanged, this, [this](int) {
        // Only the user's moves are actions; setPosition blocks signals.
        if (moved) moved(position());
    });
}

double TrackingSlider::position() const { return double(value()) / steps; }

void TrackingSlider::setPosition(double position) {
    if (!(position >= 0)) position = 0;
    if (position > 1) position = 1;
    QSignalBlocker block(this);
    setValue(int(std::lround(position * steps)));
}

void TrackingSlider::mousePressEvent(QMouseEvent* event) {
    pressed = true;
    QSlider::mousePressEvent(event);
}

void TrackingSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (doubleClicked) {
        pressed = false;
        doubleClicked();
        event->accept();
        return;
    }
    QSlider::mouseDoubleClickEvent(event);
}

void TrackingSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (pressed) {
        pressed = false;
        if (released) released();
    }
}

// MARK: - SliderField

std::function<double(double)> SliderField::toValueScale(double min, double max, bool log) {
    if (log) {
        const double a = std::log(min), b = std::log(max);
        // Whole numbers, halves away from zero.
        return [a, b](double t) { return std::round(std::exp(a + t * (b - a))); };
    }
    return [min, max](double t) { return min + t * (max - min); };
}

std::function<double(double)> SliderField::fromValueScale(double min, double max, bool log) {
    if (log) {
        const double a = std::log(min), b = std::log(max);
        return [min, a, b](double v) {
            if (!(v >= min)) v = min;
            return (std::log(v) - a) / (b - a);
        };
    }
    return [min, max](double v) { return (v - min) / (max - min); };
}

SliderField::SliderField(const QString& text, double v, double min, double max, bool log, int width,
                         int labelWidth, std::function<QString(double)> format, QWidget* parent)
    : QWidget(parent), format(std::move(format)) {
    toValue = toValueScale(min, max, log);
    fromValue = fromValueScale(min, max, log);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    label = Theme::label(text, 11, Theme::dim());
    if (labelWidth >= 0) label->setFixedWidth(labelWidth);
    slider = new TrackingSlider;
    slider->setFixedWidth(width);
    value = Theme::label("", 11, Theme::text());
    value->setFixedWidth(42);
    row->addWidget(label);
    row->addWidget(slider);
    row->addWidget(value);
    slider->moved = [this](double) { moved(); };
    show(v);
}

void SliderField::show(double v) {
    slider->setPosition(fromValue(v));
    value->setText(format(v));
}

void SliderField::moved() {
    const double x = toValue(slider->position());
    value->setText(format(x));
    if (changed) changed(x);
}

// MARK: - Makers

ChoiceControl::ChoiceControl(const std::vector<QString>& titles, int selected, std::function<void(int)> changed,
                             QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group = new QButtonGroup(this);
    group->setExclusive(true);
    for (size_t i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton;
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setFont(smallFont());
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group->addButton(button, int(i));
        row->addWidget(button);
        buttons.push_back(button);
    }
    setSelected(selected);
    // Set after the first selection, so making the control never calls it.
    this->changed = std::move(changed);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        if (this->changed) this->changed(id);
    });
}

int ChoiceControl::selected() const { return group->checkedId(); }

void ChoiceControl::setSelected(int index) {
    if (index >= 0 && index < int(buttons.size())) buttons[size_t(index)]->setChecked(true);
}

QAbstractButton* ChoiceControl::segment(int index) const {
    return index >= 0 && index < int(buttons.size()) ? buttons[size_t(index)] : nullptr;
}

void ChoiceControl::choose(int index) {
    if (QAbstractButton* button = segment(index)) button->click();
}

ChoiceControl* choice(const std::vector<QString>& titles, int selected, std::function<void(int)> changed) {
    return new ChoiceControl(titles, selected, std::move(changed));
}

QCheckBox* check(const QString& title, bool on, std::function<void(bool)> changed) {
    auto* box = new QCheckBox(title);
    box->setFont(smallFont());
    box->setChecked(on);
    box->setFocusPolicy(Qt::NoFocus);
    QObject::connect(box, &QCheckBox::clicked, box, [box, changed = std::move(changed)](bool) {
        if (changed) changed(box->isChecked());
    });
    return box;
}

QPushButton* textButton(const QString& title, const QString& tip, std::function<void()> action) {
    auto* button = new QPushButton(title);
    button->setFont(smallFont());
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    if (!tip.isEmpty()) button->setToolTip(tip);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

QImage imageOf(const Bitmap32& bitmap, bool opaque) {
    if (!bitmap.px || bitmap.w < 1 || bitmap.h < 1) return {};
    QImage image(int(bitmap.w), int(bitmap.h), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (image.isNull()) return {};
    for (int64_t y = 0; y < bitmap.h; ++y)
        std::memcpy(image.scanLine(int(y)), bitmap.px + y * bitmap.w, size_t(bitmap.w) * 4);
    // RGB32 wants the unused byte at 0xFF.
    if (opaque)
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) row[x] |= 0xFF000000u;
        }
    return image;
}

} // namespace vintor
