#pragma once

// The two small modal dialogs of the channel commands: Save Selection (into a
// new channel or an existing one, with an operation) and Load Selection (a
// source, Invert and an operation). They only ask; the window's commands
// act on the answer.

#include "VintorPicture/Dialogs/PromptForm.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace vintor {

class ChannelDialogs {
public:
    // While set, neither dialog shows: each answers as if OK had been pressed
    // on its controls as first set up. The self-check sets it around its calls.
    static bool answerOK;
};

struct SaveSelectionAnswer {
    // A channel index, or -1 for a new channel.
    int64_t into = -1;
    // The typed name trimmed of spaces and tabs; none when nothing is left.
    std::optional<std::string> name;
    // 0 replace, 1 add, 2 subtract, 3 intersect.
    int64_t operation = 0;
};

struct LoadSelectionAnswer {
    int64_t source = 0;
    bool invert = false;
    // 0 new, 1 add, 2 subtract, 3 intersect; 0 when the operation was not offered.
    int64_t operation = 0;
};

class SaveSelectionDialog {
public:
    // The dialog's controls, built afresh for every run.
    struct Form : PromptForm {
        QComboBox* channel = nullptr;
        QLineEdit* name = nullptr;
        QComboBox* operation = nullptr;
    };

    // then gets the answer on OK and none on Cancel. A prepared answer to
    // "Save Selection" is taken before the dialog would show.
    static void run(const std::vector<std::string>& channels, const std::string& suggested,
                    const std::function<void(std::optional<SaveSelectionAnswer>)>& then, QWidget* parent = nullptr);

    // The answer the controls give, read as OK reads them.
    static SaveSelectionAnswer answerOf(const Form& form);

    // Called once the controls are set up, before the dialog is shown: tests
    // set them and call ok() or cancel().
    struct Prepare {
        using Hand = std::function<void(Form&)>;
    };
};

class LoadSelectionDialog {
public:
    struct Form : PromptForm {
        QComboBox* source = nullptr;
        QCheckBox* invert = nullptr;
        // Null when the operation row is not offered.
        QComboBox* operation = nullptr;
    };

    // As SaveSelectionDialog::run, for "Load Selection"; the operation row is
    // there only with operations set.
    static void run(const std::vector<std::string>& sources, bool operations,
                    const std::function<void(std::optional<LoadSelectionAnswer>)>& then, QWidget* parent = nullptr);

    static LoadSelectionAnswer answerOf(const Form& form);

    struct Prepare {
        using Hand = std::function<void(Form&)>;
    };
};

} // namespace vintor
