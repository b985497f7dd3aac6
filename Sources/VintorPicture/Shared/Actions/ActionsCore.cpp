/*
 * Sets up the application's one ActionsCenter and looks after the life of its tree: loading it on
 * demand, adding imported sets, then saving and announcing the result. Loaded and imported sets
 * alike go through findCommands before they are used.
 */
#include "VintorPicture/Shared/Actions/ActionsCore.hpp"

#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

namespace vintor {

ActionsCenter& ActionsCenter::shared() {
    // Never deleted, so the commit watch set here stays valid until the program ends.
    static ActionsCenter* center = [] {
        auto* made = new ActionsCenter;
        PictureWindowModel::commitWatch = made;
        return made;
    }();
    return *center;
}

std::vector<ActionSetPtr>& ActionsCenter::sets() {
    if (!loaded) {
        loaded = ActionStore::load();
        findCommands(*loaded);
    }
    return *loaded;
}

WeakActionItem weaken(const ActionItem& item) {
    return std::visit(
        [](const auto& held) -> WeakActionItem {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) return std::monostate{};
            else return typename T::weak_type(held);
        },
        item);
}

// A null pointer weakened earlier also comes back as nothing, just like an expired one.
ActionItem lock(const WeakActionItem& item) {
    return std::visit(
        [](const auto& held) -> ActionItem {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) return std::monostate{};
            else if (auto strong = held.lock()) return strong;
            else return std::monostate{};
        },
        item);
}

std::optional<std::vector<ActionSetPtr>> ActionsCenter::importSets(std::string_view data) {
    std::optional<std::vector<ActionSetPtr>> read = ActionStore::sets(data);
    // Refused before sets() is called, so a bad import neither loads nor saves the tree.
    if (!read || read->empty()) return std::nullopt;
    findCommands(*read);
    std::vector<ActionSetPtr>& all = sets();
    all.insert(all.end(), read->begin(), read->end());
    saveAndPost();
    return read;
}

// Saves first, so listeners to changed() run after the attempt, whether or not it succeeded.
void ActionsCenter::saveAndPost() {
    ActionStore::save(sets());
    Q_EMIT changed();
}

} // namespace vintor
