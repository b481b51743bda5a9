#include "lib/byte_list.h"

#include <algorithm>
#include <array>
#include <vector>

#include "lib/shared_body.h"

namespace cbn::desktop {
namespace {

// "0," .. "255," padded to four characters, and how many of them count:
// each number is copied as one word and the next one starts where it ends.
struct Numbers {
  std::array<std::array<std::uint8_t, 4>, 256> text{};
  std::array<std::uint8_t, 256> length{};
};

constexpr Numbers make_numbers() {
  Numbers n;
  for (unsigned b = 0; b < 256; ++b) {
    unsigned at = 0;
    if (b >= 100) n.text[b][at++] = static_cast<std::uint8_t>('0' + b / 100);
    if (b >= 10) n.text[b][at++] = static_cast<std::uint8_t>('0' + b / 10 % 10);
    n.text[b][at++] = static_cast<std::uint8_t>('0' + b % 10);
    n.text[b][at++] = ',';
    n.length[b] = static_cast<std::uint8_t>(at);
  }
  return n;
}

constexpr Numbers kNumbers = make_numbers();

// Writes "n," for each byte; answers the position after the last comma.
std::uint8_t* write_numbers(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
  for (const std::uint8_t b : bytes) {
    std::memcpy(out, kNumbers.text[b].data(), 4);
    out += kNumbers.length[b];
  }
  return out;
}

}  // namespace

std::size_t write_byte_list(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
  std::uint8_t* at = out;
  *at++ = '[';
  at = write_numbers(bytes, at);
  if (!bytes.empty()) --at;  // no comma after the last
  *at++ = ']';
  return static_cast<std::size_t>(at - out);
}

bool append_byte_list(SealedBodyWriter& writer, std::span<const std::uint8_t> bytes) {
  // Small enough to stay in the cache between pieces.
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<std::uint8_t> buffer(byte_list_bound(kPiece));
  std::uint8_t* const start = buffer.data();
  std::uint8_t* at = start;
  *at++ = '[';
  if (bytes.empty()) {
    *at++ = ']';
    return writer.append({start, 2});
  }
  for (std::size_t from = 0; from < bytes.size(); from += kPiece) {
    const std::span<const std::uint8_t> piece = bytes.subspan(from, std::min(kPiece, bytes.size() - from));
    at = write_numbers(piece, at);
    if (from + piece.size() == bytes.size()) at[-1] = ']';  // the last comma
    if (!writer.append({start, static_cast<std::size_t>(at - start)})) return false;
    at = start;
  }
  return true;
}

std::size_t count_commas(std::span<const std::uint8_t> text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  std::size_t count = 0;
  std::size_t i = 0;
  // Eight characters at a time: a byte of x is zero exactly where a comma
  // was; the per-byte counters take up to 255 words before they are summed.
  while (text.size() - i >= 8) {
    std::uint64_t lanes = 0;
    for (int k = 0; k < 255 && text.size() - i >= 8; ++k, i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      const std::uint64_t x = word ^ (kOnes * ',');
      const std::uint64_t nonzero = ((x & kLow7) + kLow7) | x;
      lanes += (~nonzero >> 7) & kOnes;
    }
    const std::uint64_t pairs = (lanes & 0x00FF00FF00FF00FFu) + ((lanes >> 8) & 0x00FF00FF00FF00FFu);
    count += static_cast<std::size_t>((pairs * 0x0001000100010001u) >> 48);
  }
  for (; i < text.size(); ++i) count += text[i] == ',';
  return count;
}

}  // namespace cbn::desktop
