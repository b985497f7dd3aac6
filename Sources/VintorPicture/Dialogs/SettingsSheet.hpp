#pragma once

// The one modal sheet behind every dialog that edits settings with a live
// preview on the picture: a title line, the caller's controls, then a
// Preview check box, a status line, Cancel (Escape) and OK (Return). It knows
// nothing of pictures: what previewing, applying and cancelling mean is up to
// the caller's callbacks.
//
// AdjustmentSheet shows an adjustment's editor in such a sheet and previews
// it on the target pixels through a PreviewSession.

#include "VintorEngine/Core/Bitmap.hpp"

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vintor {

class Adjustment;
class PictureWindowModel;
class PreviewSession;

class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    // The sheet is laid out at once; the callbacks start unset.
    SettingsSheet(const QString& title, QWidget* content);

    QWidget* content = nullptr;
    QString title;
    bool previewOn = true;
    std::function<void()> onPreview;
    std::function<void()> onOK;
    std::function<void()> onCancel;
    // One dimmed line the caller writes progress or errors into.
    QLabel* status = nullptr;
    QCheckBox* previewBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // Opens window-modal on that window, then previews when Preview is on.
    void run(QWidget* on);
    // Close the sheet, then call onOK or onCancel; each closes it once only.
    void ok();
    void cancel();
    // Set once OK or Cancel has ended the sheet.
    bool closed() const { return ended; }
    // What the Preview box does when the user turns it.
    void setPreview(bool on);

protected:
    void accept() override { ok(); }
    void reject() override { cancel(); }

private:
    void end(bool accepted);
    bool ended = false;
};

namespace AdjustmentSheet {

// The channel histograms an editor asks for, each counted from the session's
// source the first time it is asked for (channels 0 to 3).
class HistogramCache {
public:
    explicit HistogramCache(std::shared_ptr<const Bitmap32> source) : source(std::move(source)) {}
    std::optional<std::vector<int64_t>> get(int64_t channel);
    // How many channels have been counted so far.
    int64_t counted = 0;

private:
    std::shared_ptr<const Bitmap32> source;
    std::array<std::optional<std::vector<int64_t>>, 4> cache;
};

// Shows the adjustment's editor in a settings sheet on the host's window and
// previews every change through the session. done(true) on OK, done(false) on
// Cancel and each time Preview is turned off. The host's activeSheet and
// activeAdjustment are set while the sheet is open and cleared when it
// closes. Nothing happens when the host has no window.
void run(const std::shared_ptr<Adjustment>& adjustment, const std::shared_ptr<PreviewSession>& session,
         PictureWindowModel* host, std::function<void(bool ok)> done);


} // namespace AdjustmentSheet

} // namespace vintor
