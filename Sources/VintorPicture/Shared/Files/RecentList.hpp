#pragma once

// The recent-files list: the rules (RecentList, generic and storage-free) and
// the application's own list kept in the user defaults (RecentFiles).

#include <QDateTime>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vintor::RecentList {

// Lower-cased path -> ISO 8601 UTC moment ("2026-03-17T09:10:00Z").
using Dates = std::map<std::string, std::string>;

// The item first, then the list's elements with another key, cut to most.
template <class Item, class Key>
std::vector<Item> adding(const Item& item, const std::vector<Item>& list, Key key, size_t most) {
    std::vector<Item> out{item};
    const std::string first = key(item);
    for (const auto& e : list)
        if (key(e) != first) out.push_back(e);
    if (out.size() > most) out.resize(most);
    return out;
}

// The list's elements whose key differs from the given (already formed) key.
template <class Item, class Key>
std::vector<Item> removing(const std::string& gone, const std::vector<Item>& list, Key key) {
    std::vector<Item> out;
    for (const auto& e : list)
        if (key(e) != gone) out.push_back(e);
    return out;
}

std::string lowered(const std::string& path);
std::string isoMoment(const QDateTime& moment);

// Stamps the path at the moment, then keeps only the dates of listed paths.
Dates noting(const std::string& path, Dates dates, const std::vector<std::string>& list, const QDateTime& moment);
// The stored date under key; none when absent or not an ISO 8601 date-time.
std::optional<QDateTime> when(const std::string& key, const Dates& dates);
// "Today, 09:10", "Yesterday, 09:10", "2 Mar" or "1 Jan 2020", in local time;
// now defaults to the current moment.
std::string words(const QDateTime& date, std::optional<QDateTime> now = std::nullopt);

// Runs test(i) for every index on a plain thread each and hands one result per
// index to then, on a background thread, once all are in or wait seconds
// have passed; a test still running then counts as false.
void lookForEach(size_t count, double wait, std::function<bool(size_t)> test,
                 std::function<void(std::vector<bool>)> then);

template <class Item>
void lookFor(std::vector<Item> items, double wait, std::function<bool(const Item&)> exists,
             std::function<void(std::vector<bool>)> then) {
    auto shared = std::make_shared<const std::vector<Item>>(std::move(items));
    const size_t count = shared->size();
    lookForEach(
        count, wait, [shared, exists = std::move(exists)](size_t i) { return exists((*shared)[i]); },
        std::move(then));
}

} // namespace vintor::RecentList

namespace vintor::RecentFiles {

constexpr size_t limit = 12;
// How long the existence checks may hold up what is shown.
constexpr double existenceWait = 1.5;

// Document identities already entered once.
extern std::set<const void*> noted;

// Stored in the user defaults (in memory in self-check mode); main thread only.
std::vector<std::string> list();
// Keeps the first 12.
void setList(std::vector<std::string> paths);
RecentList::Dates times();
void setTimes(const RecentList::Dates& dates);

// Puts the path first (de-duplicated ignoring case) and stamps the time.
void add(const std::string& path);
// Takes the path off the list; its date stays until the next add.
void remove(const std::string& path);
// Empties the list and the dates.
void clear();

// The first `most` listed files that exist, in list order, handed to then on
// the main thread. Files not found stay listed.
void available(size_t most, std::function<void(std::vector<std::string>)> then,
               std::function<bool(const std::string&)> exists = {});
// The last existence result of each path looked for.
std::map<std::string, bool> found();

} // namespace vintor::RecentFiles
