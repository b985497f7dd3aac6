#pragma once

// The Settings window: one control per settings row, then the automatic
// update check (for a package manager's copy, a note that the package manager
// updates it). Changes wait in the window until OK writes them all and brings
// the open pictures up to date; Cancel and the close box drop them. One
// window at a time.

#include "VintorPicture/Shared/Settings/SettingsList.hpp"

#include <QObject>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace vintor {

class SliderField;

class PreferencesWindow : public QObject {
    Q_OBJECT
public:
    PreferencesWindow();
    ~PreferencesWindow() override;

    // Makes the window when none is open, then brings it to the front.
    static void show();
    // The open window, if any.
    static PreferencesWindow* shown;

    QDialog* window = nullptr;
    std::vector<SettingItem> items;
    std::map<std::string, SliderField*> sliders;
    // The pending index of each choice row, and 1 or 0 for each check row.
    std::map<std::string, int64_t> chosen;
    // The control of each choice and check row (a ChoiceControl or a QCheckBox).
    std::map<std::string, QWidget*> controls;
    std::vector<QWidget*> itemViews;
    bool autoCheck = true;

    QLabel* updatesLabel = nullptr;
    QWidget* updatesRow = nullptr;
    QCheckBox* autoCheckBox = nullptr;
    // Only in a package manager's copy, in place of the update row.
    QLabel* packageNote = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // Writes every pending value and updates the open pictures.
    void apply();
    void okClicked();
    void cancelClicked();
    // The close box (and Escape): nothing is written.
    void windowWillClose();

private:
    QWidget* viewFor(const SettingItem& item);
    void closed();
};

} // namespace vintor
