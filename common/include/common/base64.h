#pragma once
// Standard Base64 (RFC 4648 alphabet, '=' padding). Decoding is strict: no
// whitespace, no missing or misplaced padding, and the unused bits of the last
// symbol must be zero, so one byte string has exactly one accepted text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cbn {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

struct Base64Error {
  // e.g. "Invalid symbol 45, offset 3.", "Invalid padding",
  // "Invalid input length: 5", "Invalid last symbol 66, offset 2."
  std::string message;
};

// Answers the bytes, or the reason the text is not canonical Base64.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Error* error = nullptr);

}  // namespace cbn
