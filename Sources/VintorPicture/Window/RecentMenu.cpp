/*
 * Rebuilds the Open Recent items each time that menu is about to open. install hooks fill to the
 * menu's aboutToShow signal. fill drops the items it made before, inserts new ones from the stored
 * list, greys them by what is already known and asks for a new look, whose answer greys them
 * again. The path kept as a property on each item ties these steps together.
 */
#include "VintorPicture/Window/RecentMenu.hpp"

#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace vintor::RecentMenu {

namespace {

// Marks the items fill made (the path they open), so the next fill finds them.
constexpr const char* recentPathProperty = "recentPath";

// A path with no entry in found stays enabled, so only a file reported missing is greyed.
void greyMissing(QMenu* menu, const std::map<std::string, bool>& found) {
    for (QAction* item : menu->actions()) {
        const QVariant path = item->property(recentPathProperty);
        if (!path.isValid() || path.toString().isEmpty()) continue;
        const auto seen = found.find(path.toString().toStdString());
        item->setEnabled(seen == found.end() || seen->second);
    }
}

} // namespace

void fill(QMenu* menu, const Open& open) {
    // actions() returns its list by value, so deleting inside the loop is fine. The separator's
    // empty string is still a valid property, so it goes too.
    for (QAction* old : menu->actions()) {
        if (!old->property(recentPathProperty).isValid()) continue;
        menu->removeAction(old);
        delete old;
    }
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
    const std::vector<std::string> paths = RecentFiles::list();
    for (const std::string& path : paths) {
        const std::filesystem::path file(path);
        // Qt reads a single ampersand as a mnemonic mark: "A & B.png" must be given as "A &&
        // B.png".
        auto* item = new QAction(QString::fromStdString(file.filename().string()).replace(QLatin1Char('&'), QLatin1String("&&")), menu);
        item->setToolTip(QString::fromStdString(path));
        item->setProperty(recentPathProperty, QString::fromStdString(path));
        item->setMenuRole(QAction::NoRole);
        QObject::connect(item, &QAction::triggered, item, [open, file] { open(file); });
        menu->insertAction(first, item);
    }
    if (!paths.empty() && first) menu->insertSeparator(first)->setProperty(recentPathProperty, QString());
    greyMissing(menu, RecentFiles::found());
    QPointer<QMenu> target(menu);
    RecentFiles::available(RecentFiles::limit, [target](const std::vector<std::string>&) {
        if (target) greyMissing(target, RecentFiles::found());
    });
}

void install(QMenuBar* bar) {
    QMenu* menu = MenuBarBuilder::menuWithRole(bar, "openRecent");
    if (!menu) return;
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu] { fill(menu, [](const std::filesystem::path& file) { PictureDocumentController::openFiles({file}); }); });
}

} // namespace vintor::RecentMenu
