#pragma once

// Standard Base64 (RFC 4648 alphabet, padded, no line breaks).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

std::string base64(const std::vector<uint8_t>& bytes);
// None unless the text is whole standard Base64 (padding only at the end);
// the bits the padding drops are not looked at, and "" is no bytes.
std::optional<std::vector<uint8_t>> unbase64(std::string_view text);
// The same, refusing also "" and any text but the one base64 writes for its
// bytes, so that each text has one meaning (signatures and keys).
std::optional<std::vector<uint8_t>> canonicalUnbase64(std::string_view text);

} // namespace vintor
