/*
 * Lets the user set up one ExportJob and encodes it in the background to show the result and its
 * file size. Each accepted change goes through update(), which raises generation and restarts a
 * short timer; the timer encodes a copy of the job on a worker thread, and the result is posted
 * back to the interface thread. A result is kept only if its generation is still the current one.
 * Export reuses kept bytes under the same test and otherwise encodes again under the busy sheet.
 * The constructor schedules no preview, so whoever opens the sheet calls update() once.
 */
#include "VintorPicture/Dialogs/ExportSheet.hpp"

#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorEngine/Core/Numbers.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <utility>

namespace vintor {

namespace {


QString rounded(double v) { return QString::number(toInt(std::round(v))); }

// A whole decimal number with an optional sign, saturating far beyond any
// size; none for anything else.
std::optional<int64_t> wholeNumber(const QString& typed) {
    const std::string s = typed.trimmed().toStdString();
    size_t i = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        i = 1;
    }
    // Empty text and a sign standing alone both end here.
    if (i == s.size()) return std::nullopt;
    // Checked before parsing because from_chars would stop quietly at the point in "4.5" and would
    // accept the second sign in "+-5"; both give none here.
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
    // from_chars leaves v at 0 when the number does not fit, so the limit has to be put in by
    // hand.
    if (ec == std::errc::result_out_of_range) v = intLimit;
    else if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return negative ? -v : v;
}

QLabel* label(const QString& s, double size, const QColor& colour) { return Theme::label(s, size, colour); }

} // namespace

ExportSheet::ExportSheet(std::shared_ptr<const Bitmap32> flat, double dpi, uint32_t matte, QWidget* parent)
    : QDialog(parent), job(std::move(flat), dpi, matte) {
    setWindowTitle("Export As");
    previewTimer = new QTimer(this);
    previewTimer->setSingleShot(true);
    previewTimer->setInterval(previewDelay);
    connect(previewTimer, &QTimer::timeout, this, [this] { startPreview(); });

    preview = new QLabel;
    preview->setFixedSize(int(ExportJob::previewWidth), int(ExportJob::previewHeight));
    preview->setAlignment(Qt::AlignCenter);
    preview->setStyleSheet(QString("background-color: %1; border-radius: 8px;").arg(Theme::pasteboard().name()));
    sizeText = label("", 13, Theme::text());

    std::vector<QString> names;
    for (const auto& f : ExportJob::formats()) names.push_back(qtext(f.name));
    // The button index is used directly as job.format, so the names must stay in the order of
    // ExportJob::formats().
    formatButtons = choice(names, int(job.format), [this](int index) {
        job.format = index;
        formatButtons->setSelected(index);
        update();
    });
    qualityField = new SliderField("Quality", job.quality, 1, 100, false, 150, -1, rounded);
    qualityField->changed = [this](double v) {
        job.quality = std::round(v);
        update();
    };
    scale = new SliderField("Scale", 100, 1, 200, false, 150, -1, [](double v) { return rounded(v) + "%"; });
    scale->changed = [this](double v) {
        // quiet is set while setSize moves this slider itself; without the test such a move could
        // come back as a new size and overwrite the one just typed.
        if (quiet || !job.flat) return;
        // For a 3000 by 2000 picture, 50 % asks for 1500 by 1000. Passing scale leaves the slider
        // where the user put it.
        setSize(roundInt(double(job.flat->w) * v / 100), roundInt(double(job.flat->h) * v / 100), scale);
    };
    auto makeBox = [this](int64_t value) {
        auto* box = new QLineEdit(QString::number(value));
        box->setFixedWidth(70);
        QFont font = box->font();
        font.setPointSizeF(12);
        font.setWeight(QFont::Normal);
        box->setFont(font);
        // Fires on Return and also when the box loses the focus, so sizeTyped has to cope with
        // text that has not changed.
        connect(box, &QLineEdit::editingFinished, this, [this, box] { sizeTyped(box); });
        return box;
    };
    wBox = makeBox(job.outW);
    hBox = makeBox(job.outH);

    // The settings column.
    auto* settings = new QWidget;
    settings->setFixedWidth(290);
    auto* column = new QVBoxLayout(settings);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(label("Format", 12, Theme::text()));
    column->addWidget(formatButtons, 0, Qt::AlignLeft);
    column->addWidget(qualityField, 0, Qt::AlignLeft);
    column->addSpacing(8);
    column->addWidget(label("Size", 12, Theme::text()));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(6);
    sizeRow->addWidget(wBox);
    sizeRow->addWidget(label(QString::fromUtf8("\u00D7"), 12, Theme::dim()));
    sizeRow->addWidget(hBox);
    sizeRow->addWidget(label("px", 12, Theme::dim()));
    sizeRow->addStretch(1);
    column->addLayout(sizeRow);
    column->addWidget(scale, 0, Qt::AlignLeft);
    column->addWidget(sizeText);
    auto* note =
        label(QString::fromStdString(ExportJob::transparencyNote()), 11, Theme::dim());
    note->setWordWrap(true);
    note->setFixedWidth(270);
    note->setMaximumHeight(note->fontMetrics().lineSpacing() * 3);
    column->addWidget(note);
    column->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    row->addWidget(preview, 0, Qt::AlignTop);
    row->addWidget(settings, 0, Qt::AlignTop);

    auto* cancelButton = new QPushButton("Cancel");
    auto* exportButton = new QPushButton(QString::fromUtf8("Export\u2026"));
    cancelButton->setAutoDefault(false);
    exportButton->setDefault(true);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { ok(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(exportButton);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(14);
    stack->setContentsMargins(20, 18, 22, 16);
    auto* title = label("Export As", 13, Theme::text());
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    stack->addWidget(title);
    stack->addLayout(row);
    stack->addLayout(buttons);

    setDarkContent(this, content);
    Theme::fill(this, Theme::bg());
    resize(760, 420);
    // Set here as well as in update(), which has not run yet, and before adjustSize so that the
    // sheet is fitted to the controls that really show.
    qualityField->setVisible(job.hasQuality());
    adjustSize();
}

ExportSheet::~ExportSheet() = default;

// Hides QWidget::update(): a plain update() in this class announces a changed job and does not ask
// for a repaint.
void ExportSheet::update() {
    qualityField->setVisible(job.hasQuality());
    // Makes both the bytes at hand and any encoding still running out of date at once.
    ++generation;
    sizeText->setText(qtext(job.workingText()));
    // Restarted by every change, so only the last of quick changes is encoded.
    previewTimer->start();
}

void ExportSheet::startPreview() {
    // Taken now, so that the result can be matched with the job as it was when the encoding began.
    const int64_t g = generation;
    ++encodes;
    QPointer<ExportSheet> self(this);
    // The worker gets its own copy of the job, so the controls can go on changing the sheet's job
    // meanwhile. Encodings may overlap and finish in any order; previewArrived sorts them out.
    workThreads().start([copy = job, g, self] {
        std::optional<ExportJob::Preview> result;
        QImage image;
        std::string failure;
        try {
            result = copy.preview(ExportJob::previewWidth, ExportJob::previewHeight);
            image = imageOf(*result->bitmap, false);
        } catch (...) {
            // Making the image can fail after the encoding succeeded; clearing the result makes
            // that count as a failure too.
            result.reset();
            failure = friendly(std::current_exception(), "The picture could not be written.");
        }
        // Posted to the application object because the sheet may be gone by now. self is looked at
        // only on the interface thread, where the sheet is also deleted.
        QMetaObject::invokeMethod(
            qApp,
            [self, g, result = std::move(result), image = std::move(image), failure]() mutable {
                if (self) self->previewArrived(g, std::move(result), std::move(image), failure);
            },
            Qt::QueuedConnection);
    });
}

void ExportSheet::previewArrived(int64_t g, std::optional<ExportJob::Preview> result, QImage image,
                                 const std::string& failure) {
    // If encoding began at generation 3 and a change made it 4, the result for 3 is dropped and
    // the text for the pending preview stays.
    if (g != generation) {
        ++dropped;
        return;
    }
    bytesGeneration = g;
    if (result) {
        bytes = std::move(result->data);
        preview->setPixmap(Theme::overCheckerboard(QPixmap::fromImage(image)));
        sizeText->setText(qtext(job.sizeText(int64_t(bytes->size()))));
    } else {
        // Old bytes must go here: bytesGeneration is already current, and ok() would otherwise
        // export them as this job's file.
        bytes.reset();
        preview->setPixmap(QPixmap());
        sizeText->setText(qtext(failure));
    }
    ++previews;
}

void ExportSheet::setSize(int64_t w, int64_t h, QObject* from) {
    // The job and the other controls take the size ExportJob::size returns, which need not be the
    // one asked for.
    const auto [outW, outH] = ExportJob::size(w, h);
    job.outW = outW;
    job.outH = outH;
    quiet = true;
    if (from != wBox) wBox->setText(QString::number(outW));
    if (from != hBox) hBox->setText(QString::number(outH));
    // Worked out from the width alone: 1500 out of 3000 shows 100 * 1500 / 3000 = 50.
    if (from != scale && job.flat) scale->show(std::round(double(outW) * 100 / double(job.flat->w)));
    quiet = false;
    update();
}

void ExportSheet::sizeTyped(QLineEdit* field) {
    if (field != wBox && field != hBox) return;
    const auto typed = wholeNumber(field->text());
    // Text that is no whole number of at least 1 changes nothing in the job, and the box keeps
    // what was typed.
    if (!typed || *typed < 1 || !job.flat) return;
    const int64_t t = *typed;
    // Width over height, so the side not typed follows the picture's shape. At 3000 by 2000 it is
    // 1.5: typing a width of 900 gives a height of 600, typing a height of 400 gives a width of
    // 600.
    const double aspect = double(job.flat->w) / double(job.flat->h);
    const auto [w, h] = field == wBox ? std::pair(t, roundInt(double(t) / aspect))
                                      : std::pair(roundInt(aspect * double(t)), t);
    // A box also reports when it merely loses the keyboard (to Export, say):
    // a size already shown keeps the preview that Export hands over.
    if (ExportJob::size(w, h) == std::pair(job.outW, job.outH)) return;
    setSize(w, h, field);
}

void ExportSheet::cancel() {
    // Keeps a waiting preview from starting after the sheet has closed; one already running is
    // left to finish.
    previewTimer->stop();
    // Calls done directly because reject() is overridden to call cancel() and would lead straight
    // back here.
    QDialog::done(QDialog::Rejected);
}

void ExportSheet::ok() {
    previewTimer->stop();
    QDialog::done(QDialog::Accepted);
    job.remember();
    const std::string type = job.type();
    // Both tests are needed: bytes is empty after a failed preview, and the generations differ
    // while a change is still waiting for its preview.
    if (bytes && bytesGeneration == generation) {
        // The shown preview is of this very job: nothing is encoded twice.
        const auto handler = onExport;
        if (handler) handler(*bytes, type);
        return;
    }
    // Held weakly, since the parent window may be deleted while the encoding runs.
    QPointer<QWidget> parent = parentWidget();
    BusySheet::run<std::vector<uint8_t>>(
        "Exporting", parent, false,
        [copy = job](CancelToken&, const BusySheet::Progress&) { return copy.make(); },
        [handler = onExport, type, parent](std::optional<std::vector<uint8_t>> data, std::exception_ptr error) {
            // With neither data nor an error, nothing is handed over and nothing is said.
            if (data) {
                if (handler) handler(*data, type);
            } else if (error) {
                UI::tell("The picture could not be exported.", friendly(error, "The picture could not be written."), {}, parent);
            }
        });
}

} // namespace vintor
