#pragma once

// The Brush Settings sheet: the seven sections of the brush model on the
// left (each after the first with a check box that turns it on and off), the
// rows of the chosen section on the right, a live sample stroke under them,
// and OK and Cancel. Every edit reaches the tool's brush at once; Cancel
// gives the tool back the brush it had when the sheet opened. One per window.

#include "VintorPicture/Shared/Tools/BrushSettingsData.hpp"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vintor {

class PictureWindowModel;

class BrushSettingsSheet : public QDialog {
    Q_OBJECT
public:
    // Window > Brush Settings and the options bar's button: opens the window's
    // sheet, window-modal; nothing while one is open.
    static void open(PictureWindowModel& host);
    // The sheet that is open, if any.
    static QPointer<BrushSettingsSheet> current;

    explicit BrushSettingsSheet(PictureWindowModel& host);

    std::unique_ptr<BrushSettingsModel> model;
    QPointer<PictureWindowModel> host;
    QWidget* list = nullptr;
    QWidget* page = nullptr;
    QLabel* preview = nullptr;
    // One entry per section: its row, and its check box (none for section 0).
    std::vector<std::pair<QWidget*, QCheckBox*>> rows;
    // The title buttons of the sections, in section order.
    std::vector<QPushButton*> titles;
    int currentPage = 0;
    // The colour the last preview was painted in.
    uint32_t previewColour = 0;

    // Redraws the preview. (QWidget has its own show.)
    void showPreview();
    void buildPage(int p);
    // Checks the section's box and takes the page to it.
    void toggleSection(int i, bool on);
    // Turns an off section on, then shows its page.
    void chooseSection(int i);
    // OK keeps the edits; Cancel puts the brush back as it was.
    void closeSheet(bool ok);
    void okClicked() { closeSheet(true); }
    void cancelClicked() { closeSheet(false); }

    // The preview's colour: dark grey, or with colour dynamics the foreground
    // when its luminance is between 40 and 200 (exclusive) and red otherwise.
    static uint32_t strokeColour(const BrushSettings& brush, uint32_t foreground);
    // Each section's box follows the brush; the current section's row is highlighted.
    void refreshList();

protected:
    void reject() override { cancelClicked(); }
    void accept() override { okClicked(); }
    // The picture's window hidden by closing the picture ends the sheet,
    // keeping the edits (the window has kept its tools' settings by then).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QVBoxLayout* pageLayout = nullptr;
    bool closed = false;
};

} // namespace vintor
