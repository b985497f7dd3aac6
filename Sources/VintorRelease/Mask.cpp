/*
 * Masks names, folders and files in a text by passing it through a fixed series of rewrites. The
 * two-argument apply drives them: it caps and repairs the input, shortens blank runs, folds the
 * home folder to "~/", then masks quoted names, paths and finally the identity's names, each pass
 * working on the last one's result. Each pass goes through rewriteMatches, which builds new text
 * from the matches that eachMatch finds with PCRE2. The fixed patterns, the set of known names and
 * the process identity are each built on first use and then shared unchanged.
 */
#include "VintorBase/Ascii.hpp"
#include "VintorRelease/Mask.hpp"
#include "VintorBase/UTF8.hpp"
#include "VintorRelease/ReleaseText.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <pcre2.h>
#include <pwd.h>
#include <unistd.h>
#include <unordered_set>

namespace vintor::Mask {

namespace {

// A path starts at the text's start, after white space, a quote, ( [ < = or
// a comma, or right after "file://", and runs until white space that starts
// another path.
constexpr const char* maskPathPattern =
    R"rx((?:(?<![^\s'"(\[<=,])|(?<=file://))(?:~(?=/)|/(?=[^\s/]))(?:(?!\s+(?:~/|/[^\s/]))[^\r\n"'<>|*?\t;])*)rx";
// An extension is 1 to 8 ASCII letters or digits and must end at a blank, certain punctuation or
// the text's end. In "plan.tar.gz" the ".tar" is followed by ".g" and fails, so the match is
// ".gz".
constexpr const char* maskExtPattern = R"rx(\.([A-Za-z0-9]{1,8})(?=$|[\s,;:)\]]|\.\s|\.$))rx";
// A name in curly quotes, as in messages of the desktop's own words.
constexpr const char* maskQuotedPattern = "\xE2\x80\x9C([^\xE2\x80\x9D\\r\\n]{1,255})\xE2\x80\x9D|\xE2\x80\x98([^\xE2\x80\x99\\r\\n]{1,255})\xE2\x80\x99";
// Long runs of blanks make the path pattern's look-ahead slow; they say nothing.
constexpr const char* maskBlankRunPattern = R"rx([^\S\r\n]{65,})rx";
// Goes with the 65 in the pattern above: a run of 64 blanks is left alone, and one of 65 or more
// is cut to 64.
constexpr std::size_t maskBlankRunKeep = 64;
// Bounds the backtracking of a single pcre2_match call. Past it the call returns a negative code,
// and rewriteMatches drops the rest of the text.
constexpr std::uint32_t maskMatchLimit = 20'000'000;
const char* const maskEllipsis = "\xE2\x80\xA6";

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

// Gives an empty Code when the pattern does not compile; the error details are dropped. eachMatch
// takes a null code as giving up at offset 0, so a fixed pattern that failed would turn the whole
// text into a lone ellipsis.
Code compileMask(const char* pattern, std::uint32_t options) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options, &error, &offset,
                              nullptr));
}

// Compiled once, since matching only reads the code. PCRE2_UCP makes \s cover Unicode blanks as
// well as ASCII ones, so such a blank can also come before a path.
const pcre2_code* pathRx() {
    static const Code code = compileMask(maskPathPattern, PCRE2_UTF | PCRE2_UCP);
    return code.get();
}
const pcre2_code* extRx() {
    static const Code code = compileMask(maskExtPattern, PCRE2_UTF | PCRE2_UCP);
    return code.get();
}
const pcre2_code* quotedRx() {
    static const Code code = compileMask(maskQuotedPattern, PCRE2_UTF | PCRE2_UCP);
    return code.get();
}
const pcre2_code* blankRunRx() {
    static const Code code = compileMask(maskBlankRunPattern, PCRE2_UTF | PCRE2_UCP);
    return code.get();
}

// Calls found(start, end, data) for each match from left to right; false when
// the engine gave up (the text after `stopped` is then unexamined).
template <typename Found>
bool eachMatch(const pcre2_code* code, std::string_view text, Found found, std::size_t& stopped) {
    // Set before the early return, so a missing pattern counts as nothing examined.
    stopped = 0;
    if (!code) return false;
    stopped = text.size();
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    if (!data || !context) {
        // Either pointer may be null here; both PCRE2 free functions accept that.
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        stopped = 0;
        return false;
    }
    pcre2_set_match_limit(context, maskMatchLimit);
    bool whole = true;
    std::size_t at = 0;
    // The end position itself is tried too, because a pattern may match empty there.
    while (at <= text.size()) {
        // The whole text is passed with an offset, not a substring, so look-behinds still see the
        // character before `at`. PCRE2_NO_UTF_CHECK requires valid UTF-8, which apply provides
        // through validUTF8 before its first pass.
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at, PCRE2_NO_UTF_CHECK,
                             data, context);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            whole = false;
            stopped = at;
            break;
        }
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        std::size_t start = ovector[0], end = ovector[1];
        found(start, end, ovector, std::uint32_t(rc));
        // Without the forced step an empty match would be found at the same place forever.
        // Continuation bytes (10xxxxxx) are skipped so the next search starts on a character
        // boundary.
        if (end > start) {
            at = end;
        } else {
            // An empty match: step over one whole character.
            at = end + 1;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        }
    }
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    return whole;
}

// Rewrites every match through rewrite; what the engine could not examine is
// dropped for an ellipsis, so nothing unmasked slips through.
template <typename Rewrite>
std::string rewriteMatches(const pcre2_code* code, const std::string& text, Rewrite rewrite) {
    std::string out;
    out.reserve(text.size());
    // `copied` is the end of the last match already rewritten; text between it and the next match
    // is copied as it is.
    std::size_t copied = 0, stopped = 0;
    bool whole = eachMatch(
        code, text,
        [&](std::size_t start, std::size_t end, PCRE2_SIZE* ovector, std::uint32_t groups) {
            out.append(text, copied, start - copied);
            out += rewrite(std::string_view(text).substr(start, end - start), ovector, groups);
            copied = end;
        },
        stopped);
    if (whole) {
        out.append(text, copied, std::string::npos);
    } else {
        // After a non-empty match `stopped` equals `copied`, so nothing more is copied. It is
        // larger only when empty matches moved the search on, and that examined stretch is kept.
        out.append(text, copied, stopped > copied ? stopped - copied : 0);
        out += maskEllipsis;
    }
    return out;
}

// Every occurrence of name, ignoring letter case, becomes replacement.
std::string replaceCaseless(const std::string& text, const std::string& name, const std::string& replacement) {
    if (name.empty() || text.empty()) return text;
    // PCRE2_LITERAL makes a dot or bracket in a name stand for itself. There is no word boundary:
    // the name "ann" turns "channel" into "ch<user>el".
    Code code = compileMask(name.c_str(), PCRE2_LITERAL | PCRE2_CASELESS | PCRE2_UTF);
    if (!code) return text;
    return rewriteMatches(code.get(), text, [&](std::string_view, PCRE2_SIZE*, std::uint32_t) { return replacement; });
}

const std::unordered_set<std::string>& knownNames() {
    static const std::unordered_set<std::string> names = [] {
        const char* const list[] = {
            // system folders and the user's own
            "home", "root", "<user>", "media", "mnt", "run", "srv", "opt", "usr", "lib", "lib32", "lib64", "libexec",
            "bin", "sbin", "etc", "dev", "proc", "sys", "tmp", "var", "share", "local", "include", "user", "snap",
            "flatpak", "app", "gvfs", "Trash", "files", "x86_64-linux-gnu", "aarch64-linux-gnu", ".cache", ".config",
            ".local", "state", "applications", "icons", "mime", "Desktop", "Documents", "Downloads", "Music",
            "Pictures", "Public", "Templates", "Videos",
            // the release folder of a copy the user installed
            "info.json",
            // the maker's and the product's names
            "Vintorcraft", "Vintorcraft Picture", "vintorcraft-picture",
            // the module's own data folders
            "Crash reports", "Recovery", "Updates"};
        std::unordered_set<std::string> set;
        // Stored in lower case because isKnown lowers the name it looks up; an entry added any
        // other way would not be found.
        for (const char* name : list) set.insert(asciiLower(name));
        return set;
    }();
    return names;
}

// The result is a view into the caller's bytes. The casts matter because std::isspace is undefined
// for negative values, which UTF-8 bytes can be where char is signed.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A file name on its own: "<file>" and its extension, a known name, or "…".
std::string maskFileName(std::string_view name) {
    std::size_t stopped = 0;
    std::size_t dot = std::string_view::npos;
    eachMatch(
        extRx(), name,
        [&](std::size_t start, std::size_t, PCRE2_SIZE*, std::uint32_t) {
            if (dot == std::string_view::npos) dot = start;
        },
        stopped);
    if (dot != std::string_view::npos) return "<file>" + std::string(name.substr(dot));
    if (isKnown(trimmed(name))) return std::string(name);
    return maskEllipsis;
}

std::string shortenBlankRuns(const std::string& text) {
    return rewriteMatches(blankRunRx(), text, [](std::string_view run, PCRE2_SIZE*, std::uint32_t) {
        std::size_t at = 0;
        // Counts characters, not bytes, so a run of multi-byte blanks is not cut inside one.
        for (std::size_t kept = 0; kept < maskBlankRunKeep && at < run.size(); ++kept) {
            ++at;
            while (at < run.size() && (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80) ++at;
        }
        return std::string(run.substr(0, at));
    });
}

Identity processIdentity() {
    std::string user, fullName, home;
    // getpwuid returns storage that a later call may overwrite, so the fields are copied into
    // strings at once.
    if (const passwd* entry = ::getpwuid(::getuid())) {
        if (entry->pw_name) user = entry->pw_name;
        if (entry->pw_gecos) {
            std::string gecos = entry->pw_gecos;
            // The full name is the part before the first comma: "Jane Doe,Room 4" gives "Jane
            // Doe". Without a comma, find returns npos and the whole field is taken.
            fullName = gecos.substr(0, gecos.find(','));
        }
        if (entry->pw_dir) home = entry->pw_dir;
    }
    // An absolute $HOME wins over the password entry; an empty or relative one is ignored.
    if (const char* env = std::getenv("HOME"); env && *env == '/') home = env;
    std::array<char, 256> buffer {};
    std::string host;
    // One byte is held back so the zero-filled buffer stays terminated even if the host name is
    // cut.
    if (::gethostname(buffer.data(), buffer.size() - 1) == 0) host = buffer.data();
    return Identity {home, namePairs(user, fullName, host)};
}

} // namespace

std::vector<std::pair<std::string, std::string>> namePairs(const std::string& user, const std::string& fullName,
                                                           const std::string& host) {
    // A name in another encoding is matched as the text shows it after repair.
    const std::string hostName = validUTF8(host);
    std::vector<std::pair<std::string, std::string>> pairs = {
        {validUTF8(user), "<user>"}, {validUTF8(fullName), "<user>"}, {hostName, "<computer>"}};
    std::string_view rest = hostName;
    while (!rest.empty()) {
        std::size_t dot = rest.find('.');
        std::string_view label = rest.substr(0, dot);
        if (!label.empty()) {
            // "desk.lan" also yields "desk". A host name without dots is its own first label and
            // is not added twice.
            if (label.size() != hostName.size()) pairs.emplace_back(std::string(label), "<computer>");
            break;
        }
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    // A one-character name would replace that letter throughout the text, and an empty one has
    // nothing to match.
    std::erase_if(pairs, [](const auto& pair) { return ReleaseText::graphemeCount(pair.first) < 2; });
    // apply replaces in this order, so "desk.lan" must come before "desk", or "<computer>.lan"
    // would be left. Names of equal length keep their order, so a user name wins over an identical
    // host name.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return ReleaseText::graphemeCount(a.first) > ReleaseText::graphemeCount(b.first);
    });
    return pairs;
}

const Identity& identity() {
    static const Identity who = processIdentity();
    return who;
}

bool isKnown(std::string_view name) { return knownNames().count(asciiLower(name)) > 0; }

std::string apply(std::string_view text) { return apply(text, identity()); }

std::string apply(std::string_view input, const Identity& who) {
    if (input.empty()) return {};
    // The cut comes before the repair because it can split a multi-byte character, and the later
    // passes need valid UTF-8.
    std::string text = validUTF8(input.substr(0, maxInputBytes));
    if (input.size() > maxInputBytes) text += maskEllipsis;
    text = shortenBlankRuns(text);
    // Keeps a home of "/" out, which would otherwise turn every "//" into "~/".
    if (ReleaseText::graphemeCount(who.home) >= 2) {
        std::string home = who.home;
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        // The closing slash keeps "/home/jdoe" from matching inside "/home/jdoe2/". A home folder
        // named without a slash after it is left to the path pass.
        text = replaceCaseless(text, home + "/", "~/");
    }
    // Quoted names first: a quote mark opens no path, and a path must not run
    // on past the closing quote.
    text = rewriteMatches(quotedRx(), text, [](std::string_view quoted, PCRE2_SIZE*, std::uint32_t) {
        constexpr std::size_t mark = 3;  // each curly quote is three bytes
        return std::string(quoted.substr(0, mark)) + maskFileName(quoted.substr(mark, quoted.size() - 2 * mark)) +
               std::string(quoted.substr(quoted.size() - mark));
    });
    text = rewriteMatches(pathRx(), text, [](std::string_view path, PCRE2_SIZE*, std::uint32_t) { return maskPath(path); });
    // Names go last because "<" ends a path match. Replaced earlier, "/srv/jdoe-data/plan.txt"
    // would become "/srv/<user>-data/plan.txt", and the path pass would stop before "plan.txt".
    for (const auto& [name, replacement] : who.names) text = replaceCaseless(text, name, replacement);
    return text;
}

std::string maskPath(std::string_view path) {
    std::string out;
    std::string_view rest = path;
    if (rest.starts_with("~/")) {
        // Taken off first, since the loop would treat "~" as an unknown folder and fold it.
        out = "~/";
        rest.remove_prefix(2);
    } else if (rest.starts_with("/")) {
        out = "/";
        rest.remove_prefix(1);
    }
    const std::string folded = std::string(maskEllipsis) + "/";
    while (true) {
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) break;
        std::string_view piece = rest.substr(0, slash);
        rest.remove_prefix(slash + 1);
        // An empty piece comes from a doubled slash, which is kept.
        if (piece.empty() || isKnown(piece)) {
            out += piece;
            out += '/';
        } else if (!out.ends_with(folded)) {
            out += folded;
        }
    }
    // What follows the last slash is masked as a file name; a path ending in a slash has nothing
    // left here.
    if (!rest.empty()) out += maskFileName(rest);
    return out;
}

} // namespace vintor::Mask
