#pragma once
// A byte list: bytes as a JSON array of numbers 0..255, "[0,17,255]", the
// form in which a vault's content crosses the command table both ways. At
// up to four characters per byte a 20 MiB vault is about 75 MB of text, so
// both ends write and read it straight from bytes, never one JSON value per
// byte: the host (the save's arguments, the load's reply) and the page
// channel's web process module (the save's body, the load's answer).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace cbn::desktop {

class SealedBodyWriter;

// The most characters the list of `count` bytes takes.
constexpr std::size_t byte_list_bound(std::size_t count) { return count * 4 + 2; }

// Writes the list into `out`, which holds at least byte_list_bound() bytes;
// answers its length.
std::size_t write_byte_list(std::span<const std::uint8_t> bytes, std::uint8_t* out);

// Appends the list to a memory file, a piece at a time through one small
// buffer: filling a large fresh buffer first would cost a page fault per
// page and a second pass.
bool append_byte_list(SealedBodyWriter& writer, std::span<const std::uint8_t> bytes);

// How many commas the text holds: a canonical list of n > 0 bytes has n - 1.
std::size_t count_commas(std::span<const std::uint8_t> text);

namespace byte_list_detail {

using It = const std::uint8_t*;

inline bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline It skip_space(It p, It end) {
  while (p != end && is_space(*p)) ++p;
  return p;
}

inline unsigned digit(It p, It end) { return p == end ? 10u : static_cast<unsigned>(*p - '0'); }

// The common element, "1,", "12," or "123,", read four characters at a time
// without a branch per digit (ciphertext bytes have one to three digits at
// random, which a branch would mispredict). Answers the characters used, or
// 0 when the element is anything else: the careful reader then takes it.
inline std::size_t read_plain_element(It q, std::uint8_t& value) {
  std::uint32_t word;
  std::memcpy(&word, q, 4);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  // Per character: zero in its high nibble exactly when it is '0'..'9'.
  const std::uint32_t not_digit =
      ((word & 0xF0F0F0F0u) ^ 0x30303030u) | (((word + 0x06060606u) & 0xF0F0F0F0u) ^ 0x30303030u);
  if (not_digit == 0) return 0;  // four digits
  const auto length = static_cast<std::size_t>(std::countr_zero(not_digit) >> 3);
  if (length == 0 || q[length] != ',') return 0;
  const std::uint32_t digits = word - 0x30303030u;
  const unsigned d0 = digits & 0xFF, d1 = (digits >> 8) & 0xFF, d2 = (digits >> 16) & 0xFF;
  const unsigned by_length[4] = {0, d0, d0 * 10 + d1, d0 * 100 + d1 * 10 + d2};
  const unsigned number = by_length[length];
  if (number > 255 || (length > 1 && d0 == 0)) return 0;
  value = static_cast<std::uint8_t>(number);
  return length + 1;
}

}  // namespace byte_list_detail

// p is at '['. Reads an array of integers 0..255 written as JSON writes them
// (no sign, fraction, exponent or leading zero; blanks between elements
// allowed) into `out` (anything with push_back of a byte that answers false
// when full) and moves p past its ']'. Answers false, p untouched, for any
// other array, and when `out` is full.
template <class Out>
bool read_byte_list(const std::uint8_t*& p, const std::uint8_t* end, Out& out) {
  using namespace byte_list_detail;
  It q = skip_space(p + 1, end);
  if (q != end && *q == ']') {
    p = q + 1;
    return true;
  }
  for (;;) {
    std::uint8_t plain;
    while (end - q >= 4) {
      const std::size_t used = read_plain_element(q, plain);
      if (used == 0) break;
      if (!out.push_back(plain)) return false;
      q += used;
    }
    if (q != end && is_space(*q)) q = skip_space(q, end);  // after a comma
    unsigned value = digit(q, end);
    if (value > 9) return false;
    ++q;
    if (unsigned d = digit(q, end); d <= 9) {
      if (value == 0) return false;
      value = value * 10 + d;
      ++q;
      if (d = digit(q, end); d <= 9) {
        value = value * 10 + d;
        ++q;
        if (value > 255 || digit(q, end) <= 9) return false;
      }
    }
    if (!out.push_back(static_cast<std::uint8_t>(value))) return false;
    if (q != end && *q == ',') {
      ++q;
    } else {
      q = skip_space(q, end);
      if (q == end) return false;
      if (*q == ']') {
        p = q + 1;
        return true;
      }
      if (*q != ',') return false;
      ++q;
    }
  }
}

// A long list read by several threads at once. Only a plain list, as
// write_byte_list writes it (no blanks), is read this way; for anything else
// planning or reading answers false and read_byte_list above judges the text.
// The plan cuts the elements into parts at commas, one per thread, and
// counts them, so that the reader of the list knows its length first and
// each part is read straight into its place.
struct ByteListPlan {
  struct Part {
    const std::uint8_t* from;  // the first digit of the part
    const std::uint8_t* to;    // past its last comma; the list's ']' for the last part
    std::size_t offset;
    std::size_t count;
  };
  std::vector<Part> parts;
  std::size_t total = 0;
};

// `list` runs from '[' to the list's ']'.
bool plan_byte_list(std::span<const std::uint8_t> list, ByteListPlan& plan);
// Fills `out`, which holds plan.total bytes.
bool read_planned_byte_list(const ByteListPlan& plan, std::uint8_t* out);

// A fixed place for read_byte_list to fill.
struct ByteListSpan {
  std::uint8_t* at;
  std::uint8_t* end;
  bool push_back(std::uint8_t b) {
    if (at == end) return false;
    *at++ = b;
    return true;
  }
};

}  // namespace cbn::desktop
