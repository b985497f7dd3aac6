#include "VintorPicture/Dialogs/SheetPlacement.hpp"

#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <algorithm>

namespace vintor::SheetPlacement {

namespace {

// Places the sheet it watches, and fits it to its window, as it is shown,
// before it reaches the screen.
class Placer : public QObject {
public:
    explicit Placer(QDialog& sheet) : QObject(&sheet) { setObjectName(name); }
    static constexpr const char* name = "vintor.sheetPlacer";

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* sheet = qobject_cast<QWidget*>(watched);
        if (!sheet || !sheet->isWindow()) return false;
        switch (event->type()) {
        case QEvent::Show:
            if (event->spontaneous()) break;
            showing = true;
            place(*sheet);
            break;
        // Some dialogs (a message box) take their size only as they show:
        // placed again until first drawn, and never for the user's resizing.
        case QEvent::Resize:
            if (showing) place(*sheet);
            break;
        case QEvent::Paint: showing = false; break;
        default: break;
        }
        return false;
    }

private:
    bool showing = false;

    static void place(QWidget& sheet) {
        const QWidget* window = sheet.parentWidget() ? sheet.parentWidget()->window() : nullptr;
        if (!window) return;
        const QScreen* screen = window->screen();
        const QRect visible = screen ? screen->availableGeometry() : QRect();
        const int top = sheetTop(*window);
        // A move before the sheet is mapped also keeps QDialog from centring it.
        sheet.move(where(window->geometry(), top, sheet.frameGeometry().size(), visible));
        // Its own frame is known only now: what would hang over the window's
        // sides, or below it when hung from top (the screen's edge may hold it
        // higher for now), comes off the sheet, as far as its minimum allows.
        const QRect room = window->frameGeometry();
        const QSize frame = sheet.frameGeometry().size();
        const int w = std::max(sheet.minimumWidth(), sheet.width() - std::max(frame.width() - room.width(), 0));
        const int below = room.bottom() + 1 - top;
        const int h = std::max(sheet.minimumHeight(), sheet.height() - std::max(frame.height() - below, 0));
        if (w == sheet.width() && h == sheet.height()) return;
        sheet.resize(w, h);
        sheet.move(where(window->geometry(), top, sheet.frameGeometry().size(), visible));
    }
};

} // namespace

QPoint where(const QRect& content, int top, const QSize& frame, const QRect& visible) {
    int x = content.left() + (content.width() - frame.width()) / 2;
    int y = top;
    if (!visible.isEmpty()) {
        // The top-left corner stays on the screen before the far edges do.
        x = std::max(std::min(x, visible.right() + 1 - frame.width()), visible.left());
        y = std::max(std::min(y, visible.bottom() + 1 - frame.height()), visible.top());
    }
    return {x, y};
}

int sheetTop(const QWidget& window) {
    if (const auto* main = qobject_cast<const QMainWindow*>(&window))
        if (const QWidget* bar = main->menuWidget(); bar && !bar->isHidden())
            return bar->mapToGlobal(QPoint(0, bar->height())).y();
    return window.mapToGlobal(QPoint(0, 0)).y();
}

void keep(QDialog& sheet) {
    if (sheet.findChild<Placer*>(Placer::name, Qt::FindDirectChildrenOnly)) return;
    sheet.installEventFilter(new Placer(sheet));
}

void open(QDialog& sheet) {
    keep(sheet);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.QDialog::open();
}

} // namespace vintor::SheetPlacement
