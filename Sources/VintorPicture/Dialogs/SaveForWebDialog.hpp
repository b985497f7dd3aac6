#pragma once

// The two questions of Save for Web: the modal dialog of colours, dither,
// transparency and looping with a preview of the shown frame as the GIF will
// hold it, and the save panel that asks where the GIF goes.

#include "VintorPicture/Shared/Files/LayerExport.hpp"

#include <QImage>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;

namespace vintor {

class Document;
class PictureWindowModel;

// The dialog's controls and working state, built afresh for every run;
// a prepared SaveForWebDialog::Answer gets them.
struct SaveForWebForm {
    QComboBox* format = nullptr;
    QComboBox* colours = nullptr;
    QComboBox* dither = nullptr;
    QCheckBox* transparency = nullptr;
    // Only for a picture with an animation.
    QComboBox* looping = nullptr;
    QLabel* preview = nullptr;
    QLabel* info = nullptr;
    QDialog* dialog = nullptr;

    const Document* doc = nullptr;
    SaveForWeb::Settings settings;
    int64_t loops = 0;
    // The frame last shown, as decoded from the GIF; null before the first.
    QImage shown;
    // How many times the preview has been encoded.
    int64_t previews = 0;

    // Encodes the shown frame with the settings, decodes it and shows it with
    // the file's estimated size; a failure shows its reason instead of the size.
    void updatePreview();
    // What Save… hands on.
    SaveForWebChoice choice() const;
};

class SaveForWebDialog {
public:
    // Application-modal over the window; then gets the choice on Save…, none
    // on Cancel. An answer hook, else a prepared answer (1 for Save…),
    // replaces showing the dialog.
    static void run(PictureWindowModel* host, const Document& doc, const SaveForWeb::Settings& settings,
                    const std::function<void(const std::optional<SaveForWebChoice>&)>& then);

    // When set, the dialog is not shown: the hook may change its controls and
    // gives true for Save…. Tests install one.
    struct Answer {
        using Hand = std::function<bool(SaveForWebForm&)>;
    };
    // The dialog while it runs, so the self-check mode can find it.
    static QPointer<QDialog> shown;
};

namespace SaveForWebPanel {

// "Save Optimized As", GIF only, proposing name in folder (the panels' own
// start when none). then gets the chosen file, or none when cancelled or when
// the window has none to open over. Takes SavePanel's prepared answers.
void run(PictureWindowModel* host, const std::string& name, const std::optional<std::filesystem::path>& folder,
         const std::function<void(const std::optional<std::filesystem::path>&)>& then);

} // namespace SaveForWebPanel

} // namespace vintor
