#pragma once

// The Image Size and Canvas Size dialogs: a width and a height in pixels,
// with the resampling kind (Image Size) or the anchor the picture keeps
// (Canvas Size). They only ask; the commands change the picture. Each asks
// again, with the user's text still in its fields, until the numbers are
// valid or the user cancels.
//
// Prepared answers stand in for a showing of the dialog: first the button
// (0 for the first, anything else Cancel), then the width, the height and the
// resampling item or anchor cell, each put into its control as the user would
// have; an answer missing from the queue leaves its control as it was.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Dialogs/PromptForm.hpp"
#include "VintorPicture/Shared/Files/PictureSizes.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace vintor {

class Document;

namespace SizeDialogs {

// The resampling kinds in the dialog's order, and their titles.
inline constexpr Resampling resamplings[] = {Resampling::bicubic, Resampling::lanczos, Resampling::bilinear,
                                             Resampling::nearest};
inline constexpr const char* resamplingTitles[] = {"Smooth (bicubic)", "Sharpest (Lanczos)", "Soft (bilinear)",
                                                   "Hard pixels (nearest)"};

// Keeps the width and height fields in proportion while its check box is on.
class Ratio {
public:
    QLineEdit* w = nullptr;
    QLineEdit* h = nullptr;
    QCheckBox* keep = nullptr;
    // The picture's width over its height when the dialog opened.
    double ratio = 1;
    // Set while this object writes a field, so its own writes are not edits.
    bool busy = false;

    // Called for every edit the user makes to either field.
    void controlTextDidChange(QLineEdit* edited);
};

// The 3 x 3 anchor grid: one cell on at a time.
class Anchor {
public:
    // 0-8 row by row from the top-left; the centre at the start.
    int64_t index = 4;
    // In the order made; each carries its cell as its "tag" property.
    std::vector<QAbstractButton*> buttons;

    void picked(QAbstractButton* button);
};

struct ImageSizeAnswer {
    int64_t width = 0;
    int64_t height = 0;
    Resampling quality = Resampling::bicubic;
};

struct ImageSizeForm : PromptForm {
    QLineEdit* width = nullptr;
    QLineEdit* height = nullptr;
    QCheckBox* keep = nullptr;
    QComboBox* resample = nullptr;
    Ratio* ratio = nullptr;
};

struct CanvasSizeForm : PromptForm {
    QLineEdit* width = nullptr;
    QLineEdit* height = nullptr;
    Anchor* anchor = nullptr;
};

// None on Cancel. In self-check mode a showing nobody answers is cancelled.
std::optional<ImageSizeAnswer> imageSize(const Document& doc, QWidget* parent);
std::optional<RectI> canvasSize(const Document& doc, QWidget* parent);

// The tests' hands: called, when no prepared answer waits, each time a
// dialog would be shown; they may type and press ok() or cancel().
struct PrepareImageSize {
    using Hand = std::function<void(ImageSizeForm&)>;
};
struct PrepareCanvasSize {
    using Hand = std::function<void(CanvasSizeForm&)>;
};

} // namespace SizeDialogs

} // namespace vintor
