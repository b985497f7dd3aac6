#pragma once

// Functions between VINTOR_AVX2_BEGIN and VINTOR_AVX2_END are compiled for AVX2;
// callers reach them only once the processor says it has it.
#if defined(__clang__)
#define VINTOR_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define VINTOR_AVX2_END _Pragma("clang attribute pop")
#else
#define VINTOR_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define VINTOR_AVX2_END _Pragma("GCC pop_options")
#endif
