#pragma once

// The gradient editor: a modal dialog over a copy of a gradient's stops, each
// with its place (0-100 %) and its colour with alpha, a preview strip, Add
// Stop, and an optional save as a user preset. The caller's gradient is never
// changed; OK gives a new one.

#include "VintorEngine/Pixels/Gradient.hpp"
#include "VintorPicture/Dialogs/PromptForm.hpp"

#include <QColor>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vintor {

class ColourWell;
class ParamRow;

class GradientEditor {
public:
    // The stops sorted by place, ties in their given order.
    explicit GradientEditor(const Gradient& gradient, QWidget* parent = nullptr);
    ~GradientEditor();
    GradientEditor(const GradientEditor&) = delete;
    GradientEditor& operator=(const GradientEditor&) = delete;

    // The controls of one stop's row.
    struct Row {
        ParamRow* place = nullptr;
        ColourWell* well = nullptr;
        QToolButton* remove = nullptr;
    };

    // The stops being edited; sorted when the editor opens, after a place is
    // typed and after a stop is added, not while a slider moves.
    std::vector<GradientStop> stops;
    std::vector<Row> rows;
    QLabel* preview = nullptr;
    QCheckBox* saveAsPreset = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* addButton = nullptr;
    PromptForm form;

    // A new gradient of the stops in their present order.
    GradientPtr gradient() const;
    // Redraws the preview and remakes the rows.
    void rebuild();
    // The preview's pixels: the gradient over a checkerboard, 320 x 26.
    Bitmap32 previewPixels() const;
    // Adds an opaque stop of the colour at the middle, at the middle.
    void addStop();
    // Removes stop m and rebuilds; with two stops or fewer only beeps.
    void removeStop(size_t m);

    // Shows the dialog; the edited gradient on OK (saved as a preset first
    // when asked to, telling the user when it could not be), none on Cancel.
    GradientPtr run();

    // Called once the dialog is built, before it is shown: tests edit and
    // call form.ok() or form.cancel().
    struct Prepare {
        using Hand = std::function<void(GradientEditor&)>;
    };

private:
    void repaintPreview();
    void sortStops();

    std::unique_ptr<QDialog> dialog;
    QWidget* listHost = nullptr;
    QVBoxLayout* list = nullptr;
    std::vector<QWidget*> rowWidgets;
};

} // namespace vintor
