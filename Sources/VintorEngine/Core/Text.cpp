#include "VintorEngine/Core/Text.hpp"

#include "VintorBase/Ascii.hpp"

#include <system_error>

namespace vintor {

std::string cannotWriteSentence(const std::string& name, int code) {
    return "Cannot write " + name + ": " + std::generic_category().message(code) + ".";
}

std::string lowerExtension(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    return ext.empty() ? ext : asciiLower(std::string_view(ext).substr(1));
}

} // namespace vintor
