#pragma once

// The Layer Style dialog: a sheet with the page list (Blending Options and
// the ten effects, each with its check box) on the left and the shown page's
// rows on the right, built from a StyleSession's fields. Every control writes
// the live layer; OK keeps the edit, Cancel puts the layer back. The owner
// commits the step in onOK.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/BlendIfBar.hpp"

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace vintor {

class StyleSession;

class StyleDialog : public QDialog {
    Q_OBJECT
public:
    // Makes the session for the layer with the callback and builds the
    // dialog, showing the first page whose effect is on (else Blending Options).
    StyleDialog(const LayerPtr& layer, std::function<void()> changed, QWidget* parent = nullptr);
    ~StyleDialog() override;

    std::unique_ptr<StyleSession> session;
    // The widget holding the shown page's title and rows.
    QWidget* settings = nullptr;
    std::array<QCheckBox*, 10> checks{};
    std::array<QPushButton*, 10> nameButtons{};
    QPushButton* blendingButton = nullptr;
    // The Blend If controls while Blending Options shows them.
    std::optional<BlendIfBars> blendIfBars;
    std::function<void()> onOK;
    std::function<void()> onCancel;

    // Shows page -1 (Blending Options) or 0-9; enable switches an off effect on.
    void showPage(int64_t page, bool enable);
    // Switches an effect through the session and ticks its box to match.
    void set(int64_t page, bool on);
    // Close the sheet, end the session, then call onOK or onCancel; once only.
    void ok();
    void cancel();
    // Begins the dialog window-modal over that window.
    void run(QWidget* on);
    // The colour a page button is tinted with (its text colour).
    static QColor tintOf(const QAbstractButton* button);

protected:
    void accept() override { ok(); }
    void reject() override { cancel(); }

private:
    // Closes the sheet and ends the session; the dialog goes once control
    // returns to the event loop.
    void end(bool accepted);
    bool ended = false;
};

} // namespace vintor
