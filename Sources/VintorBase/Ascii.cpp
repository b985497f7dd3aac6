/*
 * Folds the 26 ASCII capitals to lower case one byte at a time without asking the C library, so no
 * locale setting matters and lengths stay the same.
 */
#include "VintorBase/Ascii.hpp"

namespace vintor {

namespace {

char lowerLetter(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerLetter(c);
    return out;
}

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerLetter(a[i]) != lowerLetter(b[i])) return false;
    return true;
}

} // namespace vintor
