/*
 * Converts between bytes and padded standard Base64. Decoding is strict: wrong length, foreign
 * symbols, misplaced padding and non-zero spare bits are refused, so a value has just one accepted
 * spelling. The encoder reads the alphabet directly, and the decoder uses a reverse table built
 * from it at compile time.
 */
#include "common/base64.h"

#include <array>

namespace cbn {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet map to -1, "=" among them, which is why the decoder handles padding
// before it looks here.
constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kReverse = make_reverse();

// A null error means the caller wants no message.
bool fail(Base64Error* error, std::string message) {
  if (error) error->message = std::move(message);
  return false;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Integer division rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // Eight bits fill one symbol and part of a second, whose four spare bits stay zero: "a" (0x61)
    // becomes "YQ==".
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Empty text is valid and gives an empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Error* error) {
  if (text.size() % 4 != 0) {
    fail(error, "Invalid input length.");
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t q = 0; q < text.size(); q += 4) {
    const bool last = q + 4 == text.size();
    std::uint32_t n = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto c = static_cast<unsigned char>(text[q + k]);
      if (c == '=') {
        // Padding only in the last quantum, in its last one or two places.
        if (!last || k < 2) {
          fail(error, "Invalid padding, offset " + std::to_string(q + k) + ".");
          return std::nullopt;
        }
        ++pad;
        // Padding shifts in six zero bits, so the real bytes end up at the same positions as in a
        // full group.
        n <<= 6;
        continue;
      }
      // Catches a symbol after padding, as in "YQ=x".
      if (pad > 0) {
        fail(error, "Invalid padding, offset " + std::to_string(q + k) + ".");
        return std::nullopt;
      }
      const int v = kReverse[c];
      if (v < 0) {
        fail(error, "Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(q + k) + ".");
        return std::nullopt;
      }
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    // Non-zero bits that padding hides would let two texts mean one value.
    if ((pad == 1 && (n & 0xFF) != 0) || (pad == 2 && (n & 0xFFFF) != 0)) {
      // In "YR==" the R is 17 and leaves 0x1000 in the low 16 bits, so the text is refused. The
      // offset named is that of the last real symbol, here 1.
      fail(error, "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[q + 3 - static_cast<std::size_t>(pad)])) +
                      ", offset " + std::to_string(q + 3 - static_cast<std::size_t>(pad)) + ".");
      return std::nullopt;
    }
    // Each padding character takes one byte off the end of the group: three bytes without any, one
    // with two.
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace cbn
