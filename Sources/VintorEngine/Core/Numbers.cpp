#include "VintorEngine/Core/Numbers.hpp"

#include <charconv>
#include <system_error>

namespace vintor {

std::string decimal(int64_t v) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::string fixedDecimals(double v, int decimals) {
    char buffer[400]; // room for the largest double written out in full
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    return done.ec == std::errc() ? std::string(buffer, done.ptr) : std::string();
}

} // namespace vintor
