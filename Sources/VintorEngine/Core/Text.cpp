/*
 * Words the message for a failed write, from an error code or from what blocks the path, and
 * extracts lower-case extensions.
 */
#include "VintorEngine/Core/Text.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <sys/stat.h>

#include <system_error>

namespace vintor {

std::string cannotWriteSentence(const std::string& name, int code) {
    return "Cannot write " + name + ": " + std::generic_category().message(code) + ".";
}

std::string cannotWriteSentence(const std::string& name, const SafeFileError& error) {
    if (error.inTheWay.empty()) return cannotWriteSentence(name, error.code().value());
    struct stat st;
    // lstat does not follow links, so a link to a folder is not called a folder.
    const bool folder = ::lstat(error.inTheWay.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return "Cannot write " + name + ": " + (folder ? "a folder" : "something that is not a file") + " named " +
           error.inTheWay.filename().string() + " is in the way. Move or rename it, then save again.";
}

std::string lowerExtension(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    // substr(1) would throw on an empty view, hence the test; ".PNG" gives "png" and a lone "."
    // gives "".
    return ext.empty() ? ext : asciiLower(std::string_view(ext).substr(1));
}

} // namespace vintor
