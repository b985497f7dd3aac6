/*
 * Prints a rectangle as text such as "(1, 2, 30 x 40)" and hashes its four fields, order included.
 */
#include "VintorEngine/Core/RectI.hpp"

#include <charconv>
#include <initializer_list>

namespace vintor {

std::string RectI::description() const {
    std::string out = "(";
    auto number = [&out](int64_t v) {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof(buf), v);
        out.append(buf, res.ptr);
    };
    number(x);
    out += ", ";
    number(y);
    out += ", ";
    number(w);
    out += " x ";
    number(h);
    out += ")";
    return out;
}

size_t RectIHash::operator()(const RectI& r) const noexcept {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t v : {r.x, r.y, r.w, r.h}) {
        h ^= uint64_t(v);
        h *= 0x100000001b3ull;
        // Multiplying carries changes only towards higher bits, so this folds the high ones back
        // down.
        h ^= h >> 29;
    }
    return size_t(h);
}

} // namespace vintor
