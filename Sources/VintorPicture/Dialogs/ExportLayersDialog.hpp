#pragma once

// The Layers to Files dialog: destination folder, name prefix, file type and
// the two switches, answered with Run or Cancel.

#include "VintorPicture/Shared/Files/LayerExport.hpp"

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;

namespace vintor {

class PictureWindowModel;

// The dialog's controls, built afresh for every run; a prepared LayerExport::Answer gets them.
struct ExportLayersForm {
    QLineEdit* folder = nullptr;
    QPushButton* browse = nullptr;
    QLineEdit* prefix = nullptr;
    QComboBox* type = nullptr;
    QCheckBox* visibleOnly = nullptr;
    QCheckBox* trim = nullptr;
    QDialog* dialog = nullptr;
    // The folder first offered.
    std::string offered;

    // Browse…: a folder panel starting in the typed folder when it exists,
    // else in the offered one; a chosen folder replaces the field's text.
    void browseClicked();
    // What Run hands on.
    LayerExportChoice choice() const;
};

class ExportLayersDialog {
public:
    // Application-modal. then gets the choice on Run, none on Cancel. A
    // prepared LayerExport::Answer hand, else a prepared answer (1 for Run), replaces
    // showing the dialog.
    static void run(PictureWindowModel* host, const std::string& folder, const std::string& prefix,
                    const std::function<void(const std::optional<LayerExportChoice>&)>& then);

    // Answers for the Browse… panel, taken before it is shown: a folder, or none for Cancel.
    static std::deque<std::optional<std::filesystem::path>> preparedFolders;
};

} // namespace vintor
