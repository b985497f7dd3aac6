/*
 * Keeps the update settings in one JSON object, cached in memory after the first read and written
 * out whole by store. The typed getters go through lookUp and the setters through store, and both
 * hold gate while they use the cache. A value that is missing or of the wrong type reads as its
 * default. The file lies in ReleaseApp's data folder unless testUse names another, so
 * ReleaseApp::configure has to come before the first access: a later change of folder moves the
 * writes but does not reload the cache.
 */
#include "VintorRelease/ReleaseSettings.hpp"

#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <mutex>

namespace vintor::ReleaseSettings {

namespace {

using nlohmann::json;

// The file holds three small values; anything bigger is not ours.
constexpr std::int64_t maxFileBytes = 1 << 20;
constexpr int maxDepth = 512;

// No path means release.json in the data folder, and no data means the file has not been read yet.
struct State {
    std::optional<std::string> path;
    std::optional<json> data;
    bool writeInTests = false;
};

// Guards State. It is not recursive, and state, target and loaded do not take it, so their callers
// must hold it and must not call lookUp, store or file meanwhile.
std::mutex gate;

State& state() {
    static State s;
    return s;
}

std::string target() {
    const State& s = state();
    return s.path ? *s.path : ReleaseFiles::join(ReleaseApp::dataFolder(), "release.json");
}

// The file's object, read once; a missing, unreadable or damaged file, or
// one whose top level is not an object, reads as an empty object.
json& loaded() {
    State& s = state();
    // Once filled, the cache is not compared with the disk again, so changes made to the file by
    // others go unseen until testUse or testEnd drops it.
    if (s.data) return *s.data;
    json object = json::object();
    // The nesting is checked before parsing, so the parser never meets the deep text.
    if (auto text = ReleaseFiles::read(target(), maxFileBytes); text && !ReleaseFiles::nestsDeeper(*text, maxDepth)) {
        // With exceptions turned off, a syntax error gives a discarded value, which is_object then
        // refuses.
        json parsed = json::parse(*text, nullptr, false);
        if (parsed.is_object()) object = std::move(parsed);
    }
    s.data = std::move(object);
    return *s.data;
}

std::optional<json> lookUp(const std::string& key) {
    std::lock_guard lock(gate);
    const json& object = loaded();
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    // Returns a copy, because a reference into the cache would outlive the lock.
    return *it;
}

// The digits are checked first because from_chars alone would accept a minus sign or stop early at
// a letter.
bool digitsAt(const std::string& text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return std::from_chars(text.data() + at, text.data() + at + count, out).ec == std::errc();
}

} // namespace

std::optional<Date> parseDate(const std::string& text) {
    // yyyy-MM-ddTHH:mm:ss then Z or +hh:mm / -hh:mm.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    // The shortest accepted form, "2024-05-01T10:00:00Z", has 20 characters, so the fixed
    // positions up to 19 exist from here on.
    if (text.size() < 20) return std::nullopt;
    if (!digitsAt(text, 0, 4, y) || text[4] != '-' || !digitsAt(text, 5, 2, mo) || text[7] != '-' ||
        !digitsAt(text, 8, 2, d) || text[10] != 'T' || !digitsAt(text, 11, 2, h) || text[13] != ':' ||
        !digitsAt(text, 14, 2, mi) || text[16] != ':' || !digitsAt(text, 17, 2, se))
        return std::nullopt;
    int offset = 0;
    // The exact lengths shut out fractions of a second and trailing text.
    if (text.size() == 20 && text[19] == 'Z') {
        offset = 0;
    } else if (text.size() == 25 && (text[19] == '+' || text[19] == '-') && text[22] == ':') {
        int oh = 0, om = 0;
        if (!digitsAt(text, 20, 2, oh) || !digitsAt(text, 23, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // The offset is in seconds: "+02:30" gives 9000. It is subtracted at the end, so
        // 12:00:00+02:30 becomes 09:30:00 UTC.
        offset = (oh * 60 + om) * 60 * (text[19] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    // ok refuses days the calendar lacks, such as 30 February. A leap second written as 60 is
    // refused too.
    if (!date.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
    return Date{sys_days{date}} + hours{h} + minutes{mi} + seconds{se} - seconds{offset};
}

std::string dateText(Date when) {
    using namespace std::chrono;
    // floor rounds towards the past, so times before 1970 work as well: one second before the
    // epoch gives 1969-12-31 and 23:59:59, not a negative time.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{when - day};
    using ReleaseFiles::digits;
    return digits(int(date.year()), 4) + "-" + digits(unsigned(date.month()), 2) + "-" +
           digits(unsigned(date.day()), 2) + "T" + digits(time.hours().count(), 2) + ":" +
           digits(time.minutes().count(), 2) + ":" + digits(time.seconds().count(), 2) + "Z";
}

bool autoCheck() {
    auto value = lookUp("autoCheckUpdates");
    // Checking is on unless the file holds a real boolean that says otherwise; a string such as
    // "false" does not turn it off.
    return value && value->is_boolean() ? value->get<bool>() : true;
}

void setAutoCheck(bool on) {
    // Built in place: GCC's sanitizer build wrongly warns about a moved-in bool variant.
    std::optional<Value> value;
    value.emplace(std::in_place_type<bool>, on);
    store("autoCheckUpdates", value);
}

// Text that parseDate refuses counts the same as no check at all and gives distantPast.
Date lastCheck() {
    auto value = lookUp("lastUpdateCheck");
    if (!value || !value->is_string()) return distantPast;
    return parseDate(value->get<std::string>()).value_or(distantPast);
}

void setLastCheck(Date when) { store("lastUpdateCheck", Value{dateText(when)}); }

std::optional<std::string> skipped() {
    auto value = lookUp("skippedVersion");
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// No version removes the key instead of storing an empty string, so skipped then returns no value.
void setSkipped(const std::optional<std::string>& version) {
    store("skippedVersion", version ? std::optional<Value>(Value{*version}) : std::nullopt);
}

void store(const std::string& key, const std::optional<Value>& value) {
    std::lock_guard lock(gate);
    // The cached object is changed before any writing, so the getters see the new value even when
    // the write is left out or fails. Other keys found in the file stay in the object and are
    // written back with it.
    json& object = loaded();
    if (!value) object.erase(key);
    else if (const bool* on = std::get_if<bool>(&*value)) object[key] = *on;
    else object[key] = std::get<std::string>(*value);
    // In test mode the disk is left alone until testUse has named a file.
    if (ReleaseApp::testMode() && !state().writeInTests) return;

    std::string text;
    try {
        // Sorted keys come with the object's map; text that is not UTF-8 is mended, not refused.
        text = object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    } catch (const std::exception&) {
        return;
    }
    const std::string path = target();
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) ReleaseFiles::makeFolders(path.substr(0, slash));
    // The file is either the old one or the new one, never half written.
    ReleaseFiles::writeAtomically(path, text);
}

// Dropping the cache makes the next access read the named file; without that, values from the
// previous one would be written into it.
void testUse(const std::string& file) {
    std::lock_guard lock(gate);
    state().path = file;
    state().data.reset();
    state().writeInTests = true;
}

// Undoes testUse, cache included, so the test file's values do not carry over into the next
// access.
void testEnd() {
    std::lock_guard lock(gate);
    state().path.reset();
    state().data.reset();
    state().writeInTests = false;
}

std::string file() {
    // target reads the path that testUse and testEnd change, so the lock is needed here too.
    std::lock_guard lock(gate);
    return target();
}

} // namespace vintor::ReleaseSettings
