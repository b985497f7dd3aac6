#pragma once

// The recent-files list, newest first, kept in the user defaults.

#include <set>
#include <string>
#include <vector>

namespace vintor::RecentFiles {

constexpr size_t limit = 12;

// Document identities already entered once.
extern std::set<const void*> noted;

std::vector<std::string> list();
// Puts the path first (de-duplicated ignoring case) and stamps the time; nothing in self-check mode.
void add(const std::string& path);
void clear();

} // namespace vintor::RecentFiles
