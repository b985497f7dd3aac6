#pragma once

// The release module's own three settings, kept in "release.json" in the data
// folder apart from the application's settings: whether updates are looked for
// by themselves, when they were last looked for, and the version the user
// skipped. Other keys in the file are kept. Safe from any thread.

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace vintor::ReleaseSettings {

using Date = std::chrono::sys_seconds;
// 0001-01-01 00:00:00 UTC: so long ago that a check is always due.
inline constexpr Date distantPast{std::chrono::seconds{-62'135'596'800}};

// "autoCheckUpdates"; on unless the file holds false.
bool autoCheck();
void setAutoCheck(bool on);

// "lastUpdateCheck" as UTC text such as 2024-05-01T09:30:00Z.
Date lastCheck();
void setLastCheck(Date when);

// "skippedVersion"; none removes it.
std::optional<std::string> skipped();
void setSkipped(const std::optional<std::string>& version);

// Sets the key (none removes it) and writes the whole file, unless the module
// is in test mode without testUse: then the change stays in memory.
using Value = std::variant<bool, std::string>;
void store(const std::string& key, const std::optional<Value>& value);

// Makes the settings use file (written also in test mode); testEnd goes back
// to the data folder's file. Both forget what was read.
void testUse(const std::string& file);
void testEnd();

// The file in use.
std::string file();

// Pure text forms of a date: whole seconds, Z or a +hh:mm offset; none for
// anything else (fractions of a second included).
std::optional<Date> parseDate(const std::string& text);
std::string dateText(Date when);

} // namespace vintor::ReleaseSettings
