#pragma once

// Values as the self-check report prints them: truth values "true"/"false",
// lists in square brackets joined by ", ", strings quoted with their escapes,
// "Optional(…)" or "nil", doubles in their shortest form that reads back
// exactly and always with a point ("1.0", "0.25"), points and sizes as
// "(x, y)", rectangles as "(x, y, width, height)". Numbers never go through
// the C library's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

std::string value(bool v);
std::string value(double v);
std::string value(int64_t v);
inline std::string value(int v) { return value(int64_t(v)); }
// A string as an element of a list or an optional shows it: quoted, with
// backslash, quote and control characters escaped.
std::string quoted(const std::string& v);

std::string list(const std::vector<bool>& values);
// Whether every result of a check holds.
bool allHold(const std::vector<bool>& results);
std::string list(const std::vector<double>& values);
std::string list(const std::vector<int64_t>& values);
std::string list(const std::vector<std::string>& values);

std::string optional(const std::optional<double>& v);
std::string optional(const std::optional<int64_t>& v);
std::string optional(const std::optional<bool>& v);
std::string optional(const std::optional<std::string>& v);

std::string point(double x, double y);
std::string size(double width, double height);
std::string rect(double x, double y, double width, double height);
// A pixel or other word in upper-case hexadecimal without leading zeros.
std::string hex(uint32_t v);
// The same with eight digits, leading zeros kept.
std::string hex8(uint32_t v);
// Lower-case hexadecimal without leading zeros.
std::string hexLower(uint32_t v);

} // namespace vintor::SelfTest
