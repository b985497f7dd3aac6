// Reads any bytes as a recovery note: whatever is read keeps to the note's
// rules, and writing it out reads back as the same note.

#include "FuzzInput.hpp"
#include "VintorPicture/Shared/Files/RecoveryFiles.hpp"

#include <cstdint>
#include <string_view>

using namespace vintor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* target = "FuzzRecoveryNote";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Recovery::Note note = Recovery::readNote(bytes);

    fuzz::check(!note.path || (!note.path->empty() && note.path->front() == '/'), target, "relative path kept");
    fuzz::check(!note.loss || note.path, target, "loss without path");
    if (size > Recovery::maxNoteBytes)
        fuzz::check(note.name == "Untitled" && !note.path && !note.when && !note.run, target, "oversized note read");

    const std::string text = Recovery::noteText(note);
    fuzz::check(text.find('\n') == std::string::npos, target, "note not compact");
    const Recovery::Note back = Recovery::readNote(text);
    fuzz::check(back.name == note.name && back.path == note.path && back.when == note.when &&
                    back.loss == note.loss && back.run == note.run,
                target, "written note reads back differently");
    return 0;
}
