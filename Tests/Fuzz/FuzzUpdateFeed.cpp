// Reads any bytes as the update feed. A refusal must be an UpdateError whose
// message is a whole sentence; an accepted entry must keep every promise the
// download and the update window rely on.

#include "FuzzInput.hpp"
#include "VintorBase/Base64.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseText.hpp"
#include "VintorRelease/UpdateFeed.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using namespace vintor;

namespace {

// Each input takes one of two ways out of Updates::parse. A thrown UpdateError has its message
// checked and ends the run there, while a normal return leaves a filled UpdateInfo whose fields
// are checked one after another. Any other exception is not caught, so it ends the process as a
// failure. The application settings are shared by the whole process and must be in place before
// the first parse.
void check(bool ok, const char* what) { fuzz::check(ok, "FuzzUpdateFeed", what); }

void configureOnce() {
    // The initialiser runs on the first call only, so later inputs are parsed under the same
    // settings.
    static const bool done = [] {
        ReleaseApp::configure("Vintorcraft Picture", "1.59", "com.vintorcraft.picture",
                              "https://vintorcraft.com/updates/vintorcraft-picture-linux.json", "/tmp", false);
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    configureOnce();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    UpdateInfo info;
    try {
        info = Updates::parse(bytes);
    } catch (const UpdateError& error) {
        check(error.message.starts_with("The update information is not in the expected form ("), "a known sentence");
        check(error.message.ends_with(")."), "a whole sentence");
        return 0;
    }
    check(!info.app.empty() && !info.version.empty(), "app and version present");
    // A pair of zeros counts as unreadable, so any text that ver turns into {0, 0} fails here.
    check(ReleaseApp::ver(info.version) != std::pair<std::int64_t, std::int64_t>{0, 0}, "a version that reads");
    check(ReleaseText::graphemeCount(info.version) <= 20, "version bound");
    // Without the cast, a signed char would make UTF-8 bytes negative: 0xC3 becomes -61, below
    // 0x20, and a valid letter would fail.
    check(std::none_of(info.version.begin(), info.version.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/'; }),
          "a version that names no other folder");
    check(Updates::allowedURL(info.url) && ReleaseText::graphemeCount(info.url) <= 2000, "installer url allowed and bounded");
    check(info.sha256.size() == 64 && std::all_of(info.sha256.begin(), info.sha256.end(),
                                                  [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }),
          "sha256 in lower-case hex");
    check(info.size >= 1 && info.size <= Updates::maxInstallerBytes, "size bound");
    const auto signature = canonicalUnbase64(info.signature);
    check(signature && signature->size() == 64, "signature in form");
    check(Updates::osVersion(info.minGlibc).has_value(), "minGlibc reads");
    check(!info.minSystemName.empty() && ReleaseText::graphemeCount(info.minSystemName) <= 99, "system name bound");
    check(info.notes.size() <= Updates::maxNotes, "notes bound");
    for (const std::string& note : info.notes) {
        check(!note.empty(), "no empty note");
        // The length is counted in graphemes, not bytes, and may pass maxNoteChars by one.
        check(ReleaseText::graphemeCount(note) <= Updates::maxNoteChars + 1, "note bound");
    }
    return 0;
}
