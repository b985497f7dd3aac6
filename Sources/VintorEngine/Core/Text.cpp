#include "VintorEngine/Core/Text.hpp"

#include <system_error>

namespace vintor {

std::string cannotWriteSentence(const std::string& name, int code) {
    return "Cannot write " + name + ": " + std::generic_category().message(code) + ".";
}

// ASCII

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string lowerExtension(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    return ext.empty() ? ext : asciiLower(std::string_view(ext).substr(1));
}

} // namespace vintor
