/*
 * Turns bytes into padded Base64 text and back, refusing text that the encoder would not have
 * written. Encoding packs three bytes into a 24-bit number and cuts it into four 6-bit indexes
 * into the alphabet. Decoding uses the inverse table, built at compile time from that same
 * alphabet. The work happens in decode_checked, which answers either the bytes or a message, and
 * base64_decode turns that into an optional and the caller's error object.
 */
#include "common/base64.h"

#include <array>
#include <variant>

namespace cbn {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet map to -1, so a negative lookup means a bad symbol. That includes
// '=', which is why the decoder has to test for padding before it looks a byte up.
constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kReverse = make_reverse();

std::string invalid_symbol(std::size_t offset, unsigned char byte) {
  return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // "foo" is 0x666F6F, which splits into 25, 38, 61, 47 and so "Zm9v".
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One byte fills the first symbol and two bits of the second. The shift leaves the other four
  // bits zero, as the decoder demands.
  if (rest == 1) {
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

namespace {

// The order of checks decides which fault is named when there are several:
// a stray last character first, then the first bad symbol in the complete
// groups, then the final group. The texts are the ones the page has always
// seen for an attachment payload.
std::variant<std::vector<std::uint8_t>, std::string> decode_checked(std::string_view text) {
  const auto at = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const std::size_t rem = text.size() % 4;
  // Catches a line end after complete groups: "Zm9v\n" is blamed at offset 4. A lone '=' is left
  // to the final group, which refuses it there.
  if (rem == 1 && at(text.size() - 1) != '=' && kReverse[at(text.size() - 1)] < 0) {
    return invalid_symbol(text.size() - 1, at(text.size() - 1));
  }
  std::size_t body = text.size() - rem;
  if (rem == 0 && body >= 4) body -= 4;  // the last group may hold padding

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  for (std::size_t q = 0; q < body; q += 4) {
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = kReverse[at(q + k)];
      if (v < 0) return invalid_symbol(q + k, at(q + k));
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  }

  std::array<std::uint32_t, 4> morsels{};
  std::size_t count = 0, padding = 0, first_padding = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = body; i < text.size(); ++i) {
    const std::size_t k = i - body;
    const unsigned char c = at(i);
    if (c == '=') {
      // A byte needs at least two symbols, so padding cannot stand in the first two places.
      if (k < 2) return invalid_symbol(i, c);
      if (padding == 0) first_padding = k;
      ++padding;
      continue;
    }
    // A symbol after padding puts the blame on the first '=': "Zg=A" names symbol 61 at offset 2.
    if (padding > 0) return invalid_symbol(body + first_padding, '=');
    const int v = kReverse[c];
    if (v < 0) return invalid_symbol(i, c);
    last_symbol = c;
    morsels[count++] = static_cast<std::uint32_t>(v);
  }
  // Only a single leftover symbol gets here, as in "Zm9vZ", reported as length 4 + 1 = 5.
  if (!text.empty() && count < 2) return "Invalid input length: " + std::to_string(body + count);
  if ((padding + count) % 4 != 0) return std::string("Invalid padding");
  if (count == 0) return out;
  const std::size_t bytes = count * 6 / 8;
  const std::uint32_t n = (morsels[0] << 26) | (morsels[1] << 20) | (morsels[2] << 14) | (morsels[3] << 8);
  // Covers the bits below the last whole byte. For "Zh==" the 12 bits hold 0x66 and a rest of
  // 0001, so symbol 104 at offset 1 is refused.
  const std::uint32_t mask = bytes >= 4 ? 0 : ~0u >> (bytes * 8);
  if ((n & mask) != 0) {
    return "Invalid last symbol " + std::to_string(last_symbol) + ", offset " + std::to_string(body + count - 1) + ".";
  }
  for (std::size_t b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(n >> (24 - 8 * b)));
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Error* error) {
  auto decoded = decode_checked(text);
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&decoded)) return std::move(*bytes);
  // The caller's error object is written on failure only.
  if (error) error->message = std::move(std::get<std::string>(decoded));
  return std::nullopt;
}

}  // namespace cbn
