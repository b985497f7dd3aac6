/*
 * Builds the lines shown under a smart object's row and turns clicks on them into commands. fill
 * throws away the old rows and makes new ones from SmartFilterLine::lines, giving them closures
 * from lineCommand for the double click, the menu and the eye. Those closures carry a window
 * finder, a weak layer and a filter index, and look up the window and layer only when run. stretch
 * then fits the rows to the box, and can be called again when its width changes.
 */
#include "VintorPicture/Panels/SmartFilterRows.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Commands/SmartFilterLines.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace vintor {

SmartFilterRow::SmartFilterRow(QWidget* parent) : QWidget(parent) {}

// Makes a new menu on each call, owned by the row. contextMenuEvent sets it to delete itself on
// closing; left without that, it lives as long as the row.
QMenu* SmartFilterRow::menu() {
    if (items.empty()) return nullptr;
    auto* menu = new QMenu(this);
    for (const auto& [title, run] : items) {
        QAction* item = menu->addAction(QString::fromStdString(title));
        auto* handler = PopupHandler::attach(item, run);
        QObject::connect(item, &QAction::triggered, handler, &PopupHandler::fire);
    }
    return menu;
}

void SmartFilterRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!edit) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // The command reloads the panel, which may replace this line.
    const std::function<void()> run = edit;
    run();
}

void SmartFilterRow::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted even when there are no items, so a right click here does not travel on to the
    // parent's own context menu.
    event->accept();
    QMenu* shown = menu();
    if (!shown) return;
    // popup returns at once, so the menu must outlive this call; without the attribute, closed
    // menus would pile up under the row.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
}

namespace SmartFilterRows {

namespace {

// The line's layer is held weakly: a row left from an earlier state must not
// keep the layer alive, and the commands find the live layer by id anyway.
std::function<void()> lineCommand(const HostFinder& host, const std::weak_ptr<SmartObjectLayer>& layer,
                                  std::function<void(LayerPanelHost&, const LayerPtr&)> run) {
    return [host, layer, run = std::move(run)] {
        PictureWindowModel* window = host ? host() : nullptr;
        // The lock also keeps the layer alive while the command runs, even if the command takes it
        // out of the document.
        const std::shared_ptr<SmartObjectLayer> live = layer.lock();
        if (window && window->layerHost && live) run(*window->layerHost, live);
    };
}

} // namespace

int fill(QWidget* box, const LayerPtr& layer, HostFinder host) {
    if (!box) return 0;
    // A line's own eye may be what reloads the panel: old lines go later.
    for (SmartFilterRow* old : box->findChildren<SmartFilterRow*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Out of the box at once, so the stretch at the end and a second fill no longer find a row
        // that is only waiting to be deleted.
        old->setParent(nullptr);
        old->deleteLater();
    }
    const std::vector<SmartFilterLine> lines = SmartFilterLine::lines(layer);
    int i = 0;
    for (const SmartFilterLine& line : lines) {
        auto* row = new SmartFilterRow(box);
        row->setGeometry(0, 20 * i, std::max(400, box->width()), 20);
        const std::weak_ptr<SmartObjectLayer> weak = line.layer;
        const int64_t index = line.index;
        if (!line.head) {
            row->edit = lineCommand(host, weak, [index](LayerPanelHost& c, const LayerPtr& l) {
                c.editSmartFilter(l, index);
            });
        }
        for (SmartFilterLine::Command item : line.menu) {
            // Starts as a function that does nothing, not as an empty one, which would throw when
            // called. An item that line.command turns into none keeps its title and this action.
            std::function<void()> run = [] {};
            switch (line.command(item)) {
            case SmartFilterLine::Command::edit:
                run = lineCommand(host, weak, [index](LayerPanelHost& c, const LayerPtr& l) {
                    c.editSmartFilter(l, index);
                });
                break;
            case SmartFilterLine::Command::remove:
                run = lineCommand(host, weak, [index](LayerPanelHost& c, const LayerPtr& l) {
                    c.deleteSmartFilter(l, index);
                });
                break;
            case SmartFilterLine::Command::none: break;
            }
            row->items.emplace_back(std::string(SmartFilterLine::title(item)), std::move(run));
        }
        const bool head = line.head;
        std::function<void()> toggle =
            lineCommand(host, weak, [head, index](LayerPanelHost& c, const LayerPtr& l) {
                if (head) c.toggleSmartFilters(l);
                else c.toggleSmartFilter(l, index);
            });
        row->eye = Theme::iconButton(line.shown ? "eye" : "eye.slash", line.shown ? "Hide" : "Show", std::move(toggle));
        row->eye->setIconSize(QSize(11, 11));
        row->eye->setParent(row);
        row->eye->setGeometry(0, 0, 22, 20);
        const QColor colour = line.shown && !line.head ? Theme::text() : Theme::dim();
        QLabel* words = Theme::label(QString::fromStdString(line.text), 11.5, colour);
        if (line.head) {
            QFont italic = words->font();
            italic.setItalic(true);
            words->setFont(italic);
        }
        words->setParent(row);
        words->setGeometry(26, 2, 300, 16);
        row->words = words;
        if (line.tip) row->setToolTip(QString::fromStdString(*line.tip));
        // A child added to a box already on screen stays hidden until it is shown.
        row->show();
        ++i;
    }
    box->setVisible(i > 0);
    // A box without a width keeps the provisional one until stretch is called later.
    if (box->width() > 0) stretch(box);
    return i;
}

void stretch(QWidget* box) {
    if (!box) return;
    const int w = box->width();
    for (SmartFilterRow* row : box->findChildren<SmartFilterRow*>(Qt::FindDirectChildrenOnly)) {
        row->setGeometry(row->x(), row->y(), w, row->height());
        // The words start at 26, clear of the 22-point eye: a box 200 wide leaves them 174, and
        // one narrower than 26 leaves 0.
        if (row->words) row->words->setGeometry(26, 2, std::max(0, w - 26), 16);
    }
}

} // namespace SmartFilterRows

} // namespace vintor
