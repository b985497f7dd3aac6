#include "VintorPicture/Shared/Files/RecentList.hpp"

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QDateTime>
#include <QString>

namespace vintor::RecentFiles {

std::set<const void*> noted;

namespace {

std::string lowered(const std::string& path) { return QString::fromStdString(path).toLower().toStdString(); }

} // namespace

std::vector<std::string> list() {
    std::vector<std::string> out;
    const JSON* stored = UserDefaults::standard().object("recent");
    if (!stored || stored->kind() != JSON::Kind::array) return out;
    for (const auto& e : stored->elements())
        if (e.kind() == JSON::Kind::string && out.size() < limit) out.push_back(e.stringValue());
    return out;
}

void add(const std::string& path) {
    if (SelfCheck::active()) return;
    std::vector<std::string> paths{path};
    for (const auto& p : list())
        if (lowered(p) != lowered(path) && paths.size() < limit) paths.push_back(p);
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    JSON::Object when;
    const JSON* old = UserDefaults::standard().object("recent.when");
    JSON::Array items;
    for (const auto& p : paths) {
        items.push_back(JSON::string(p));
        std::string stamp = now;
        if (old && old->kind() == JSON::Kind::object && lowered(p) != lowered(path))
            for (const auto& [k, v] : old->pairs())
                if (k == lowered(p) && v.kind() == JSON::Kind::string) stamp = v.stringValue();
        when.emplace_back(lowered(p), JSON::string(stamp));
    }
    UserDefaults::standard().set("recent", JSON::array(std::move(items)));
    UserDefaults::standard().set("recent.when", JSON::object(std::move(when)));
}

void clear() {
    if (SelfCheck::active()) return;
    UserDefaults::standard().set("recent", JSON::array({}));
}

} // namespace vintor::RecentFiles
