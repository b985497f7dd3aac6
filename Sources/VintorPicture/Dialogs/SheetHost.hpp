#pragma once

// What the window's sheets and dialogs ask of the window that opens them: the
// widget to open over and the slots that hold each kind of sheet while it is
// open. The window answers it; a window model reaches it as sheetHost.

#include <QPointer>
#include <memory>

class QWidget;

namespace vintor {

class Adjustment;
class BrushSettingsSheet;
class LiquifySheet;
class SettingsSheet;

class SheetHost {
public:
    virtual ~SheetHost() = default;
    // The window a sheet or dialog opens over; null when there is none.
    virtual QWidget* sheetParent() = 0;
    // The window's open sheet of each kind, set while it is open.
    virtual QPointer<BrushSettingsSheet>& brushSettingsSheet() = 0;
    virtual QPointer<LiquifySheet>& liquifySheet() = 0;
    // The adjustment sheet and the adjustment it edits.
    virtual QPointer<SettingsSheet>& adjustmentSheet() = 0;
    virtual std::shared_ptr<Adjustment>& adjustmentEdited() = 0;
};

} // namespace vintor
