#pragma once

// Text helpers of the crash reports: their limits count what a reader sees
// as one character (a grapheme cluster), not bytes. UTF-8 repair is
// VintorBase's (UTF8.hpp).

#include <cstddef>
#include <string>
#include <string_view>

namespace vintor::ReleaseText {

// The number of grapheme clusters of a valid UTF-8 text.
std::size_t graphemeCount(std::string_view text);

// The first maxClusters grapheme clusters followed by "…" when the valid
// UTF-8 text has more; otherwise the text unchanged.
std::string cutGraphemes(const std::string& text, std::size_t maxClusters);

} // namespace vintor::ReleaseText
