#pragma once

// The one modal sheet behind every dialog that edits settings with a live
// preview on the picture: a title line, the caller's controls, then a
// Preview check box, a status line, Cancel (Escape) and OK (Return). It knows
// nothing of pictures: what previewing, applying and cancelling mean is up to
// the caller's callbacks.
//
// AdjustmentSheet (Panels/AdjustmentSheet.hpp) shows an adjustment's editor in
// such a sheet.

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

} // namespace vintor
