/*
 * Keeps one command item per open picture at the end of a menu, rebuilt from the shared document
 * list each time the menu is about to open. install ties fill to aboutToShow; fill drops its
 * earlier entries by their marker property, then adds new ones, so the menu's other items stay. A
 * triggered item goes to Commands::trigger with the menu bar's window.
 */
#include "VintorPicture/Window/WindowListMenu.hpp"

#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace vintor::WindowListMenu {

namespace {

// Marks the entries fill made, so the next fill finds them.
constexpr const char* pictureListProperty = "pictureList";

} // namespace

void fill(QMenu* menu, QWidget* window) {
    // actions() returns its list by value, so removing and deleting entries does not disturb this
    // loop.
    for (QAction* old : menu->actions()) {
        if (!old->property(pictureListProperty).toBool()) continue;
        menu->removeAction(old);
        delete old;
    }
    const std::vector<PictureDocument*>& pictures = PictureDocumentController::shared().documents();
    QPointer<QWidget> target(window);
    for (size_t place = 0; place < pictures.size(); ++place) {
        if (!pictures[place]->pictureController()) continue;
        // The separator is marked too, so once it or an item stands last no second one is added;
        // an empty menu gets none.
        if (!menu->actions().isEmpty() && !menu->actions().back()->property(pictureListProperty).toBool())
            menu->addSeparator()->setProperty(pictureListProperty, true);
        const QString title = QString::fromStdString(pictures[place]->title());
        // Qt reads a single & as a shortcut mark, so Salt & Pepper is stored as Salt && Pepper.
        auto* item = new QAction(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")), menu);
        item->setProperty("action", QString::fromLatin1(Cmd::makeKeyAndOrderFront.action.data(), qsizetype(Cmd::makeKeyAndOrderFront.action.size())));
        // The tag counts skipped documents as well: if the second of three has no controller, the
        // items carry 0 and 2.
        item->setProperty("tag", qlonglong(place));
        item->setProperty(pictureListProperty, true);
        item->setMenuRole(QAction::NoRole);
        QObject::connect(item, &QAction::triggered, item, [item, target] { Commands::trigger(item, target.data()); });
        menu->addAction(item);
    }
}

void install(QMenuBar* bar, QWidget* window) {
    QMenu* menu = MenuBarBuilder::menuWithRole(bar, "windows");
    if (!menu) return;
    // Connected after the builder's own validation, so the fresh items are validated here.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, window] {
        fill(menu, window);
        Commands::aboutToShow(menu, window);
    });
}

} // namespace vintor::WindowListMenu
