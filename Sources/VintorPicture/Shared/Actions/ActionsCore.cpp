#include "VintorPicture/Shared/Actions/ActionsCore.hpp"

namespace vintor {

ActionsCenter& ActionsCenter::shared() {
    static ActionsCenter* center = new ActionsCenter;
    return *center;
}

std::vector<ActionSetPtr>& ActionsCenter::sets() {
    if (!loaded) loaded = ActionStore::load();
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

// Being built.
JSON ActionStep::json() const { return JSON(); }
std::shared_ptr<ActionStep> ActionStep::from(const JSON&) { return std::make_shared<ActionStep>(); }
std::string ActionStep::detail() const { return {}; }
std::string ActionStep::say(double) { return {}; }
std::shared_ptr<ActionStep> ActionStep::clone() const { return std::make_shared<ActionStep>(*this); }

namespace ActionStore {
bool unreadable = false;
std::optional<std::filesystem::path> testPath;
std::filesystem::path fileURL() { return {}; }
std::vector<ActionSetPtr> load() {
    auto set = std::make_shared<ActionSet>();
    set->name = "My Actions";
    return {set};
}
void save(const std::vector<ActionSetPtr>&) {}
std::optional<std::vector<ActionSetPtr>> sets(std::string_view) { return std::nullopt; }
std::optional<std::string> data(const std::vector<ActionSetPtr>&) { return std::nullopt; }
std::optional<JSON> deepCopy(const std::optional<JSON>& params) { return params; }
} // namespace ActionStore

std::optional<std::vector<ActionSetPtr>> ActionsCenter::importSets(std::string_view) { return std::nullopt; }

void ActionsCenter::saveAndPost() {
    ActionStore::save(sets());
    Q_EMIT changed();
}

} // namespace vintor
