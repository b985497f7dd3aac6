#pragma once

// Four pixels at once: the compiler's vector types, so any target gets them.

#include <cstdint>

namespace vintor::Develop {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

inline F4 load4(const float* p) {
    F4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, F4 v) { __builtin_memcpy(p, &v, sizeof v); }
inline F4 splat(float v) { return F4{v, v, v, v}; }

} // namespace vintor::Develop
