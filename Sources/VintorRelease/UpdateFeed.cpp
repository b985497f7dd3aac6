/*
 * Turns the body of a feed transfer into a checked UpdateInfo or one sentence for the user, and
 * decides whether that entry is offered. fetch starts the transfer; when it ends, feedOutcome
 * weighs cancellation, HTTP status, size and transport errors before it hands the body to parse.
 * parse throws UpdateError at the first failed check and feedOutcome catches it, so fetch's done
 * receives a value either way. dailyOffer takes that value, stores the time of the check in
 * ReleaseSettings and only then applies the version, system and skip rules. That stored time is
 * what due reads.
 */
#include "VintorRelease/UpdateFeed.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/Base64.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseText.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <curl/curl.h>
#include <gnu/libc-version.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace vintor {

bool UpdateInfo::systemOK() const { return Updates::systemMeets(minGlibc); }
Updates::Installer UpdateInfo::installer() const { return {url, version, size, sha256}; }
Updates::Expected UpdateInfo::expected() const { return {version, size, sha256, signature}; }

namespace Updates {

namespace {

using nlohmann::json;

constexpr std::size_t feedMaxAppChars = 200;
constexpr std::size_t feedMaxVersionChars = 20;
constexpr std::size_t feedMaxSystemNameChars = 99;
constexpr std::size_t feedMaxURLChars = 2000;
// Compared with the decoded length, not with that of the base64 text.
constexpr std::size_t feedSignatureBytes = 64;
// Used for the 404 sentence when the configured address names no host.
constexpr const char* feedMakerHost = "vintorcraft.com";

// The form without a label, for a body over the limit or an exception other than UpdateError; a
// failed check in parse names its label through feedRefuse.
const std::string feedNotInFormText = "The update information is not in the expected form.";
const std::string feedNotSecureText = "The update address isn't a secure one.";
const std::string feedCancelledText = "Cancelled.";
const std::string feedUnreachableText =
    "Vintorcraft's website couldn't be reached. Check your internet connection and try again later.";

// Never returns, which is why parse may dereference a pointer or optional right after the check
// that refuses its empty case.
[[noreturn]] void feedRefuse(const char* label) {
    throw UpdateError(std::string("The update information is not in the expected form (") + label + ").");
}

// The text under key when it is text; the parser has already made it valid UTF-8.
const std::string* feedText(const json& object, const char* key) {
    // A missing key and a value of another type both give null. The pointer leads into object and
    // is valid no longer than it.
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// Text of 1 to most user-perceived characters.
bool feedLengthWithin(const std::string& text, std::size_t most) {
    if (text.empty()) return false;
    // Each character takes at least one byte, so short texts need no counting.
    return text.size() <= most || ReleaseText::graphemeCount(text) <= most;
}

// Unicode case folding, not ASCII lower-casing: "STRASSE" and "straße" count as the same.
bool feedSameIgnoringCase(const std::string& a, const std::string& b) {
    return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

// White space and line breaks of any script removed at both ends.
std::string feedTrim(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        // Moves next past one code point and makes c negative on ill-formed bytes. start follows
        // only once c proved to be white space, so the cut never splits a character.
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    std::int32_t end = length;
    // For a text of white space only, start has already reached length, so this loop does not run
    // and the result is empty.
    while (end > start) {
        std::int32_t before = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, before, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = before;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The version names the downloaded file and its work folder, and is signed
// line by line: a slash or a control character could lead either elsewhere.
bool feedPlainVersion(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // The cast matters where char is signed: the bytes of a non-ASCII character would be
        // negative there and count as below 0x20.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/';
    });
}

bool feedHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The installer's size: a JSON number whose whole part is 1 to maxInstallerBytes.
std::optional<std::int64_t> feedSize(const json& value) {
    // is_number_integer() is true for unsigned values too, so this test comes first. The parser
    // stores integers without a minus sign as unsigned.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n < 1 || n > static_cast<std::uint64_t>(maxInstallerBytes)) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    // From the parser only integers written with a minus sign get here, and n < 1 refuses them.
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < 1 || n > maxInstallerBytes) return std::nullopt;
        return n;
    }
    if (value.is_number_float()) {
        // A fraction is cut off; compared before the cut so nothing overflows.
        const double d = value.get<double>();
        // The negated comparisons refuse a NaN as well. 4294967296.9 passes and is cut to
        // 4294967296; 4294967297.0 and 0.9 are refused.
        if (!(d >= 1.0) || !(d < static_cast<double>(maxInstallerBytes) + 1.0)) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(d));
    }
    return std::nullopt;
}

// An optional sign, then decimal digits only, within an int.
std::optional<int> feedNumber(std::string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    // Refuses an empty piece, as in "2..36", and a sign with no digit after it.
    if (piece.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value stays below 2.2e10 and cannot overflow. 2147483648
        // itself must pass here, because with a minus it is the lowest int; without one the test
        // after the loop refuses it.
        if (value > 2'147'483'648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2'147'483'647LL) return std::nullopt;
    return static_cast<int>(value);
}

// The host of the configured feed address, for the sentence a 404 gives
// (also while a test address is in use).
std::string feedHost() {
    std::string host;
    if (CURLU* url = curl_url()) {
        const std::string& address = ReleaseApp::feedURL();
        char* part = nullptr;
        // c_str() ends at the first NUL, so an address with one inside would be read as a shorter,
        // different address.
        if (address.find('\0') == std::string::npos &&
            curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part)
            host = part;
        // Reached on failure too: part is then null, which curl_free accepts. host already holds
        // its own copy.
        curl_free(part);
        curl_url_cleanup(url);
    }
    return host.empty() ? std::string(feedMakerHost) : host;
}

// What a finished feed transfer comes to.
FetchResult feedOutcome(const Transfer& t) {
    const int status = t.status();
    // The order picks the sentence: a cancelled transfer says so whatever its status, and 404 has
    // its own text ahead of the other codes outside 200 to 299.
    if (t.cancelled()) return UpdateError(feedCancelledText);
    if (status == 404) return UpdateError("No update information is published on " + feedHost() + " yet.");
    if (status != 0 && (status < 200 || status > 299))
        return UpdateError("Vintorcraft's website answered with an error (" + std::to_string(status) +
                           "). Try again later.");
    // Asked before error(), so a body over the limit is reported as malformed rather than as a
    // connection problem.
    if (t.tooBig()) return UpdateError(feedNotInFormText);
    // The body is parsed only after a 2xx status and a transfer without a failure. Status 0 and a
    // connection lost midway both fall through to the unreachable sentence.
    if (status != 0 && !t.error()) {
        try {
            return parse(t.data());
        } catch (const UpdateError& error) {
            return error;
        } catch (const std::exception&) {
            return UpdateError(feedNotInFormText);
        }
    }
    return UpdateError(feedUnreachableText);
}

} // namespace

UpdateInfo parse(std::string_view body) {
    // With exceptions off, a syntax error gives a discarded value, which is refused with a label
    // like the other checks. The pointers feedText returns below lead into document, so info takes
    // copies.
    const json document = json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded()) feedRefuse("not JSON");
    if (!document.is_object()) feedRefuse("not an object");

    UpdateInfo info;
    const std::string* app = feedText(document, "app");
    if (!app || !feedLengthWithin(*app, feedMaxAppChars)) feedRefuse("app");
    const std::string* version = feedText(document, "version");
    if (!version || !feedLengthWithin(*version, feedMaxVersionChars) || !feedPlainVersion(*version))
        feedRefuse("version");
    if (const std::string* released = feedText(document, "released")) info.released = *released;
    // Comes before the name check, and the first failure decides the label: a feed for another app
    // with an unreadable version is refused as "version".
    if (ReleaseApp::ver(*version) == std::pair<std::int64_t, std::int64_t>{0, 0}) feedRefuse("version");
    if (!feedSameIgnoringCase(*app, ReleaseApp::name())) feedRefuse("another app's");
    info.app = *app;
    info.version = *version;

    // A minimum osVersion cannot read, such as "2.x", leaves the default "2.36" in force instead
    // of refusing the feed, so a parsed entry has a readable minimum.
    if (const std::string* minimum = feedText(document, "minGlibc"); minimum && osVersion(*minimum))
        info.minGlibc = *minimum;
    if (const std::string* name = feedText(document, "minSystemName");
        name && feedLengthWithin(*name, feedMaxSystemNameChars))
        info.minSystemName = *name;

    const auto installer = document.find("installer");
    if (installer == document.end() || !installer->is_object()) feedRefuse("installer");
    const std::string* url = feedText(*installer, "url");
    if (!url || !feedLengthWithin(*url, feedMaxURLChars) || !allowedURL(*url)) feedRefuse("installer url");
    info.url = *url;

    const std::string* sha256 = feedText(*installer, "sha256");
    if (!sha256 || sha256->size() != 64) feedRefuse("sha256");
    // Lower-cased before the digit test, since feedHexDigit knows only "a" to "f"; the stored
    // digest keeps this form.
    info.sha256 = asciiLower(*sha256);
    if (!std::all_of(info.sha256.begin(), info.sha256.end(), feedHexDigit)) feedRefuse("sha256");

    const auto size = installer->find("size");
    const std::optional<std::int64_t> bytes = size == installer->end() ? std::nullopt : feedSize(*size);
    if (!bytes) feedRefuse("size");
    info.size = *bytes;

    // Checked again before unpacking; refused here so a feed that could
    // never install is never offered.
    const std::string* signature = feedText(*installer, "signature");
    // Decoded only to check it; info keeps the base64 text, which expected() passes on.
    const auto raw = signature ? canonicalUnbase64(*signature) : std::nullopt;
    if (!raw || raw->size() != feedSignatureBytes) feedRefuse("signature");
    info.signature = *signature;

    if (const auto notes = document.find("notes"); notes != document.end() && notes->is_array()) {
        // Skipped items use up the limit too: forty blank strings followed by a real note give no
        // notes.
        const std::size_t looked = std::min(notes->size(), maxNotes);
        for (std::size_t i = 0; i < looked; ++i) {
            const json& item = (*notes)[i];
            if (!item.is_string()) continue;
            // Trimmed before the cut, so leading white space does not use up any of the
            // maxNoteChars characters.
            std::string note = feedTrim(item.get<std::string>());
            if (note.empty()) continue;
            info.notes.push_back(ReleaseText::cutGraphemes(note, maxNoteChars));
        }
    }
    return info;
}

std::shared_ptr<Transfer> fetch(std::function<void(const FetchResult&)> done) {
    const std::string address = feedURL();
    if (!allowedURL(address)) {
        if (done) done(UpdateError(feedNotSecureText));
        return nullptr;
    }
    // 20 seconds without data, 30 in all. The file argument -1 keeps the body in memory, where
    // parse reads it through data().
    return Transfer::start(address, 20, 30, maxFeedBytes, -1, nullptr, [done = std::move(done)](Transfer& t) {
        if (done) done(feedOutcome(t));
    });
}

std::optional<std::array<int, 3>> osVersion(std::string_view text) {
    // Absent parts stay 0, so "2" reads as {2, 0, 0}, the same as "2.0.0".
    std::array<int, 3> parts{0, 0, 0};
    std::size_t count = 0, start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        const std::optional<int> number = feedNumber(piece);
        // A fourth piece finds count at 3 and is refused before it could be written past the
        // array. A trailing dot, as in "2.", leaves an empty piece, which feedNumber refuses.
        if (!number || count == parts.size()) return std::nullopt;
        parts[count++] = *number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts[0] < 1) return std::nullopt;
    return parts;
}

std::string runningGlibc() {
    const char* version = gnu_get_libc_version();
    return version ? std::string(version) : std::string();
}

bool systemMeets(const std::string& minimum) {
    const auto needed = osVersion(minimum);
    if (!needed) return true;
    // A C library whose version cannot be read is not known to be new enough.
    const auto running = osVersion(runningGlibc());
    // Arrays compare number by number from the left: {2, 4, 0} does not meet {2, 36, 0}, although
    // as text "2.4" sorts after "2.36".
    return running && *running >= *needed;
}

bool isNewer(const UpdateInfo& info) { return ReleaseApp::compare(info.version, ReleaseApp::version()) == 1; }

bool available() { return !ReleaseApp::fromStore(); }

bool due(ReleaseSettings::Date now) {
    if (!ReleaseSettings::autoCheck()) return false;
    // The limit is 23 hours: after a check at 09:00 the next is due from 08:00 the following day.
    return now - ReleaseSettings::lastCheck() >= std::chrono::seconds{dueAfterSeconds};
}

std::optional<UpdateInfo> dailyOffer(const FetchResult& result, ReleaseSettings::Date now) {
    const auto* info = std::get_if<UpdateInfo>(&result);
    if (!info) return std::nullopt;
    // Stored before the offer rules, so an entry that is not newer, cannot run here or was skipped
    // still counts as a check. A failure has returned above and leaves the check due.
    ReleaseSettings::setLastCheck(now);
    if (!isNewer(*info)) return std::nullopt;
    if (!info->systemOK()) return std::nullopt;
    // Compared as exact text: skipping "1.60" does not hide "1.61".
    if (const auto skipped = ReleaseSettings::skipped(); skipped && *skipped == info->version) return std::nullopt;
    return *info;
}

} // namespace Updates

} // namespace vintor
