#include "VintorPicture/Dialogs/TweenDialog.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <cmath>

namespace vintor::TweenDialog {

QPointer<QWidget> open;
std::function<void(Form&)> prepare;

namespace {

QString wholeNumber(double v) { return QString::number(int64_t(std::round(v))); }

} // namespace

void run(QWidget* parent, const std::vector<std::string>& choices, double frames,
         const std::function<void(const TweenChoice&)>& then) {
    QDialog dialog(parent);
    Form form;
    form.dialog = &dialog;

    auto* body = new QWidget;
    body->setFixedWidth(330);
    body->setMinimumHeight(120);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);

    form.with = new QComboBox;
    form.with->setFixedWidth(160);
    for (const std::string& name : choices) form.with->addItem(QString::fromStdString(name));
    form.with->setCurrentIndex(choices.empty() ? -1 : 0);
    const double start = std::isnan(frames) ? 1 : std::clamp(frames, 1.0, 100.0);
    form.frames = new SliderField("", start, 1, 100, false, 160, 0, wholeNumber);
    form.frames->label->hide();
    form.position = check("Position", true, {});
    form.opacity = check("Opacity", true, {});

    const std::vector<std::string>& labels = Timeline::tweenLabels();
    QWidget* const rows[] = {form.with, form.frames, form.position, form.opacity};
    for (int row = 0; row < 4; ++row) {
        if (size_t(row) < labels.size())
            grid->addWidget(Theme::wholeLabel(QString::fromStdString(labels[size_t(row)]), 12, Theme::text()), row, 0,
                            Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(rows[row], row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    darkPrompt(dialog, "Tween", body, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });

    open = &dialog;
    const bool ok = answerPrompt(form, "Tween", [&form] {
        if (prepare) prepare(form);
    });
    open = nullptr;
    if (!ok || !then) return;
    const double chosen = form.frames->current();
    TweenChoice choice;
    choice.index = std::max(0, form.with->currentIndex());
    choice.frames = int64_t(std::round(std::isnan(chosen) ? 1 : std::clamp(chosen, 1.0, 100.0)));
    choice.position = form.position->isChecked();
    choice.opacity = form.opacity->isChecked();
    then(choice);
}

} // namespace vintor::TweenDialog
