#pragma once

// The three dialogs in front of Photomerge and the layer alignment commands:
// the Photomerge dialog (layout, source files, blending and fill), Auto-Align
// Layers (projection) and Auto-Blend Layers (blend method and options). They
// keep the choices only while they are open: the callers bring the starting
// choices and take what OK gives. None of them consults the prepared answers;
// the self-check finds the one running through PhotomergeKit::dialog.

#include "VintorPicture/Dialogs/PromptForm.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QDialog;
class QPushButton;
class QRadioButton;

namespace vintor {

namespace PhotomergeKit {

// The dialog of the three that is running, from just before it shows until
// it ends; null otherwise.
extern QPointer<QDialog> dialog;

// One radio button per row, titled and tipped from it, the one at selected on.
// A click calls changed with the button's index and leaves that button alone
// on: the group keeps its one choice itself, wherever the buttons are placed.
std::vector<QRadioButton*> radios(const std::vector<Titled>& rows, int64_t selected,
                                  std::function<void(int64_t)> changed);

} // namespace PhotomergeKit

// Photomerge's source files: one row per path, showing the file's name (cut in
// the middle when it does not fit) with the full path as its tip. Several rows
// can be chosen at once.
class FileList : public QTableWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    // The paths shown, in order; reload() shows them after a change.
    std::vector<std::filesystem::path> paths;
    void reload();
    // The paths of the chosen rows, top first.
    std::vector<std::filesystem::path> chosen() const;
};

namespace PhotomergeFilter {

// Whether the Browse… panel lets the user choose the file: a folder always (to
// open it), a drawing never, anything else when a batch would open it.
bool shouldEnable(const std::filesystem::path& file);

// Sits between a file panel's model and its views and dims (disables) every
// row shouldEnable refuses, reading each row's path from the file model.
class Dimmer : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

} // namespace PhotomergeFilter

namespace PhotomergeDialog {

// The dialog's controls, built once and kept through every showing.
struct Form : PromptForm {
    FileList* list = nullptr;
    std::vector<QRadioButton*> layouts;
    QPushButton* browse = nullptr;
    QPushButton* addOpen = nullptr;
    QPushButton* remove = nullptr;
    QCheckBox* blend = nullptr;
    QCheckBox* fill = nullptr;
};

// Called at every showing once the form is filled: tests set the controls and
// press a button, before the dialog shows or once it is up.
struct Prepare {
    using Hand = std::function<void(Form&)>;
};
// Stands in for the Browse… panel: the files chosen, none on Cancel. Unset,
// the panel itself is shown.
struct Choose {
    using Hand = std::function<std::vector<std::filesystem::path>(QWidget* parent)>;
};
// The file of each open picture, in the document controller's order; none for
// a picture never saved. The window side installs it; unset, there are none.
extern std::function<std::vector<std::optional<std::filesystem::path>>()> openDocuments;

// Whether a path naming the same file as the given one is listed: both are
// made canonical and then compared exactly, letter case included, so a second
// file whose name differs only in case is a file of its own.
bool listed(const std::vector<std::filesystem::path>& list, const std::filesystem::path& file);
// Browse…: appends, in order, each chosen file that is no drawing, that a
// batch would open and that is not listed yet.
void addBrowsed(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& files);
// Add Open Files: appends each saved picture's file that still exists and is
// not listed yet.
void addOpen(std::vector<std::filesystem::path>& list,
             const std::vector<std::optional<std::filesystem::path>>& files);
// Remove: takes every listed path equal to one of the chosen off the list.
void removeChosen(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& chosen);

// The Browse… panel: several files, no folders, with what the list would not
// take dimmed. Empty when cancelled.
std::vector<std::filesystem::path> browsePanel(QWidget* parent);

// Modal over parent (held weakly: when it goes, so does the dialog, which then
// gives none). The start's files begin the list. OK with two or more files
// gives the list, the layout and the two boxes; OK with fewer says so and
// shows the dialog again as it was; Cancel gives none.
std::optional<PhotomergeChoice> run(QWidget* parent, const PhotomergeChoice& start);

} // namespace PhotomergeDialog

namespace AutoAlignDialog {

struct Form : PromptForm {
    std::vector<QRadioButton*> layouts;
};
struct Prepare {
    using Hand = std::function<void(Form&)>;
};

// The projection's layout index last chosen on OK; none on Cancel or when the
// parent went away.
std::optional<int64_t> run(QWidget* parent, int64_t layout);

} // namespace AutoAlignDialog

namespace AutoBlendDialog {

struct Form : PromptForm {
    std::vector<QRadioButton*> methods;
    QCheckBox* seamless = nullptr;
    QCheckBox* fillTransparent = nullptr;
};
struct Prepare {
    using Hand = std::function<void(Form&)>;
};

// The three states last chosen on OK; none on Cancel or when the parent went away.
std::optional<AutoBlendChoice> run(QWidget* parent, const AutoBlendChoice& start);

} // namespace AutoBlendDialog

} // namespace vintor
