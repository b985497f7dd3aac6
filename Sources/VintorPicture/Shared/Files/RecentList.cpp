/*
 * Keeps an ordered list of recent paths and a separate map of their dates in the user defaults,
 * and finds out away from the calling thread which paths exist. The dates are keyed by the
 * lower-cased path, so whatever looks one up must lower the path first. An availability request
 * passes through lookForEach, whose threads share one Look; the results are recorded in
 * foundPaths, cut to the number asked for and posted to the application's thread.
 */
#include "VintorPicture/Shared/Files/RecentList.hpp"

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace vintor::RecentList {

std::string lowered(const std::string& path) { return QString::fromStdString(path).toLower().toStdString(); }

// The conversion to UTC makes Qt end the text in "Z"; local time would be written without a zone,
// which the pattern in when() rejects.
std::string isoMoment(const QDateTime& moment) {
    return moment.toUTC().toString(Qt::ISODate).toStdString();
}

Dates noting(const std::string& path, Dates dates, const std::vector<std::string>& list, const QDateTime& moment) {
    dates[lowered(path)] = isoMoment(moment);
    std::set<std::string> listed;
    for (const auto& p : list) listed.insert(lowered(p));
    // The stamp just made goes too if the list lacks the path, so the list must already hold it.
    std::erase_if(dates, [&](const auto& entry) { return !listed.count(entry.first); });
    return dates;
}

std::optional<QDateTime> when(const std::string& key, const Dates& dates) {
    const auto found = dates.find(key);
    if (found == dates.end()) return std::nullopt;
    const QString text = QString::fromStdString(found->second);
    // Internet date-time only: a date alone, a time without its zone or
    // fractions of a second are not a stored moment.
    static const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!shape.match(text).hasMatch()) return std::nullopt;
    QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    // The pattern checks only digits and punctuation; a month 13 passes it and is caught here.
    if (!moment.isValid()) return std::nullopt;
    return moment;
}

std::string words(const QDateTime& date, std::optional<QDateTime> now) {
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime local = date.toLocalTime();
    const QDateTime current = now.value_or(QDateTime::currentDateTime()).toLocalTime();
    const QString time = british.toString(local.time(), QStringLiteral("HH:mm"));
    if (local.date() == current.date()) return ("Today, " + time).toStdString();
    // Tested before the year is compared, so 31 December seen on 1 January still reads
    // "Yesterday".
    if (local.date() == current.date().addDays(-1)) return ("Yesterday, " + time).toStdString();
    const QString format = local.date().year() == current.date().year() ? QStringLiteral("d MMM") : QStringLiteral("d MMM yyyy");
    return british.toString(local.date(), format).toStdString();
}

namespace {

// Held through shared_ptr by every test thread and the reporting one, so a test that finishes
// after the wait still has somewhere to write.
struct Look {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<bool> results;
    size_t done = 0;
};

} // namespace

void lookForEach(size_t count, double wait, std::function<bool(size_t)> test,
                 std::function<void(std::vector<bool>)> then) {
    auto look = std::make_shared<Look>();
    look->results.assign(count, false);
    // Plain threads, not the shared pool: a test that hangs on a dead network
    // folder must hold up nothing but itself.
    for (size_t i = 0; i < count; ++i) {
        auto run = [look, test, i] {
            bool result = false;
            try {
                result = test(i);
            } catch (...) {
            }
            {
                // The lock is needed even though each thread has its own index: vector<bool> packs
                // neighbouring results into the same bytes.
                std::lock_guard guard(look->lock);
                look->results[i] = result;
                ++look->done;
            }
            look->changed.notify_all();
        };
        try {
            std::thread(run).detach();
        } catch (const std::system_error&) {
            std::lock_guard guard(look->lock);
            // A test whose thread could not start counts as done with its result left false;
            // otherwise the report would sit out the whole wait.
            ++look->done;
        }
    }
    auto report = [look, count, wait, then = std::move(then)] {
        std::vector<bool> copy;
        {
            // Late tests may still write, so the results are copied under the lock; then runs
            // after it is released and cannot hold those tests up. With a count of 0 the condition
            // holds at once.
            std::unique_lock guard(look->lock);
            look->changed.wait_for(guard, std::chrono::duration<double>(wait), [&] { return look->done >= count; });
            copy = look->results;
        }
        then(std::move(copy));
    };
    try {
        std::thread(report).detach();
    } catch (const std::system_error&) {
        // Without a thread for it, the report runs on the caller's, which may block for up to wait
        // seconds.
        report();
    }
}

} // namespace vintor::RecentList

namespace vintor::RecentFiles {

std::set<const void*> noted;

namespace {

std::mutex foundLock;
std::map<std::string, bool> foundPaths;

} // namespace

std::vector<std::string> list() {
    std::vector<std::string> out;
    const JSON::Array* stored = UserDefaults::standard().array("recent");
    if (!stored) return out;
    for (const auto& e : *stored)
        if (e.kind() == JSON::Kind::string && out.size() < limit) out.push_back(e.stringValue());
    return out;
}

void setList(std::vector<std::string> paths) {
    if (paths.size() > limit) paths.resize(limit);
    JSON::Array items;
    for (auto& p : paths) items.push_back(JSON::string(std::move(p)));
    UserDefaults::standard().set("recent", JSON::array(std::move(items)));
}

RecentList::Dates times() {
    RecentList::Dates out;
    const JSON::Object* stored = UserDefaults::standard().dictionary("recent.when");
    if (!stored) return out;
    for (const auto& [key, value] : *stored) {
        // One value that is not a string discards all the dates, whereas list() merely skips such
        // entries.
        if (value.kind() != JSON::Kind::string) return {};
        out[key] = value.stringValue();
    }
    return out;
}

void setTimes(const RecentList::Dates& dates) {
    JSON::Object pairs;
    for (const auto& [key, value] : dates) pairs.emplace_back(key, JSON::string(value));
    UserDefaults::standard().set("recent.when", JSON::object(std::move(pairs)));
}

void add(const std::string& path) {
    UserDefaults::Batch once(UserDefaults::standard());
    setList(RecentList::adding(path, list(), RecentList::lowered, limit));
    // list() is read again after setList, so the dates are pruned against the new list: the added
    // path keeps its stamp and a path pushed off the end loses its own.
    setTimes(RecentList::noting(path, times(), list(), QDateTime::currentDateTimeUtc()));
}

void remove(const std::string& path) {
    setList(RecentList::removing(RecentList::lowered(path), list(), RecentList::lowered));
}

void clear() {
    UserDefaults::Batch once(UserDefaults::standard());
    setList({});
    setTimes({});
}

void available(size_t most, std::function<void(std::vector<std::string>)> then,
               std::function<bool(const std::string&)> exists) {
    if (!exists)
        exists = [](const std::string& path) {
            std::error_code error;
            return std::filesystem::exists(std::filesystem::path(path), error);
        };
    auto paths = list();
    RecentList::lookFor<std::string>(paths, existenceWait, std::move(exists),
                                     [paths, most, then = std::move(then)](std::vector<bool> results) {
        std::vector<std::string> shown;
        {
            std::lock_guard guard(foundLock);
            // Records a result for every path looked for, including those beyond the first most
            // that are not shown.
            for (size_t i = 0; i < paths.size(); ++i) foundPaths[paths[i]] = results[i];
        }
        for (size_t i = 0; i < paths.size() && shown.size() < most; ++i)
            if (results[i]) shown.push_back(paths[i]);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return then(std::move(shown));
        // Queued, so then runs from the application's event loop after available() has returned,
        // even where the report ran on the calling thread.
        QMetaObject::invokeMethod(app, [then, shown = std::move(shown)]() mutable { then(std::move(shown)); },
                                  Qt::QueuedConnection);
    });
}

std::map<std::string, bool> found() {
    // Returns a copy made under the lock, as a background thread may be writing the map.
    std::lock_guard guard(foundLock);
    return foundPaths;
}

} // namespace vintor::RecentFiles
