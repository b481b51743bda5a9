#include "lib/command_payload.h"

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace cbn::desktop {
namespace {

using Json = nlohmann::json;
using It = const std::uint8_t*;

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

It skip_space(It p, It end) {
  while (p != end && is_space(*p)) ++p;
  return p;
}

unsigned digit(It p, It end) { return p == end ? 10u : static_cast<unsigned>(*p - '0'); }

// The common element, "1,", "12," or "123,", read four characters at a time
// without a branch per digit (ciphertext bytes have one to three digits at
// random, which a branch would mispredict). Answers the characters used, or
// 0 when the element is anything else: the careful reader then takes it.
std::size_t read_plain_element(It q, std::uint8_t& value) {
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

// p is at '['. Decodes an array of integers 0..255 written as JSON writes
// them (no sign, fraction, exponent or leading zero) and moves p past its
// ']'. Answers false, p untouched, for any other array: the JSON parser then
// judges it.
bool read_byte_array(It& p, It end, std::vector<std::uint8_t>& out) {
  It q = skip_space(p + 1, end);
  if (q != end && *q == ']') {
    p = q + 1;
    return true;
  }
  // Each element takes at least two characters (digit and separator).
  out.reserve(static_cast<std::size_t>(end - q) / 2 + 1);
  for (;;) {
    std::uint8_t plain;
    while (end - q >= 4) {
      const std::size_t used = read_plain_element(q, plain);
      if (used == 0) break;
      out.push_back(plain);
      q += used;
    }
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
    out.push_back(static_cast<std::uint8_t>(value));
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
    if (q != end && is_space(*q)) q = skip_space(q, end);
  }
}

// p is at '"': the position after the closing quote, or end.
It skip_string(It p, It end) {
  for (++p; p != end; ++p) {
    if (*p == '\\') {
      if (++p == end) return end;
    } else if (*p == '"') {
      return p + 1;
    }
  }
  return end;
}

// The end of the JSON value that starts at p, found without judging it (the
// JSON parser does that); a value cut short runs to end.
It skip_value(It p, It end) {
  if (p == end) return end;
  if (*p == '"') return skip_string(p, end);
  if (*p == '[' || *p == '{') {
    std::size_t depth = 0;
    while (p != end) {
      const std::uint8_t c = *p;
      if (c == '"') {
        p = skip_string(p, end);
        continue;
      }
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && --depth == 0) return p + 1;
      ++p;
    }
    return end;
  }
  while (p != end && *p != ',' && *p != '}' && *p != ']' && !is_space(*p)) ++p;
  return p;
}

std::optional<Json> parse_slice(It from, It to) {
  Json value = Json::parse(from, to, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Json> parse_command_arguments(std::span<const std::uint8_t> text) {
  It p = text.data();
  const It end = p + text.size();
  // The JSON parser skips a leading byte order mark; so do we.
  if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
  const It start = skip_space(p, end);
  if (start == end || *start != '{') return parse_slice(p, end);

  Json object = Json::object();
  p = skip_space(start + 1, end);
  if (p != end && *p == '}') {
    ++p;
  } else {
    for (;;) {
      if (p == end || *p != '"') return std::nullopt;
      const It key_end = skip_string(p, end);
      std::optional<Json> key = parse_slice(p, key_end);
      if (!key || !key->is_string()) return std::nullopt;
      p = skip_space(key_end, end);
      if (p == end || *p != ':') return std::nullopt;
      p = skip_space(p + 1, end);

      std::vector<std::uint8_t> bytes;
      if (p != end && *p == '[' && read_byte_array(p, end, bytes)) {
        // Of repeated keys the last counts, as with the JSON parser.
        object[key->get_ref<const std::string&>()] = Json::binary(std::move(bytes));
      } else {
        const It value_end = skip_value(p, end);
        std::optional<Json> value = parse_slice(p, value_end);
        if (!value) return std::nullopt;
        object[key->get_ref<const std::string&>()] = std::move(*value);
        p = value_end;
      }

      p = skip_space(p, end);
      if (p == end) return std::nullopt;
      if (*p == '}') {
        ++p;
        break;
      }
      if (*p != ',') return std::nullopt;
      p = skip_space(p + 1, end);
    }
  }
  if (skip_space(p, end) != end) return std::nullopt;
  return object;
}

}  // namespace cbn::desktop
