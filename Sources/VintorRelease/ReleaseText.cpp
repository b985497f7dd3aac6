/*
 * Measures and cuts UTF-8 text by the user-perceived characters ICU finds. Both functions walk the
 * bytes in place through a UText, so the iterator's positions are byte offsets and can be used for
 * cutting directly. Cutting asks clusterEnd for an offset first and appends the ellipsis only when
 * there is one. The root locale keeps the result the same whatever language the user has set.
 */
#include "VintorRelease/ReleaseText.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace vintor::ReleaseText {

namespace {

// Byte offset after the first maxClusters clusters, or npos when the text has
// no more than that many. Without a break iterator every code point counts.
std::size_t clusterEnd(std::string_view text, std::size_t maxClusters) {
    if (text.empty()) return std::string_view::npos;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
    std::size_t end = std::string_view::npos;
    if (U_SUCCESS(status) && breaks) {
        breaks->setText(utext, status);
        std::size_t count = 0;
        std::int32_t last = 0;
        for (std::int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
            // Reached only when a cluster beyond the limit exists, so text of exactly maxClusters
            // clusters stays whole. For "abc" and a limit of 2 the breaks are 1, 2 and 3; at 3
            // count is 2 and last is 2, so the cut falls after "ab".
            if (count == maxClusters) {
                end = std::size_t(last);
                break;
            }
            ++count;
            last = at;
        }
    }
    utext_close(utext);
    return end;
}

} // namespace

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
    std::size_t count = 0;
    if (U_SUCCESS(status) && breaks) {
        breaks->setText(utext, status);
        while (breaks->next() != icu::BreakIterator::DONE) ++count;
    }
    utext_close(utext);
    return count;
}

std::string cutGraphemes(const std::string& text, std::size_t maxClusters) {
    std::size_t end = clusterEnd(text, maxClusters);
    if (end == std::string_view::npos) return text;
    // The ellipsis comes on top of maxClusters.
    return text.substr(0, end) + "\xE2\x80\xA6";
}

} // namespace vintor::ReleaseText
