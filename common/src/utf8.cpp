/*
 * Checks, repairs and walks UTF-8 text. The table in classify is the shared base: utf8_lossy uses
 * its byte ranges to judge each sequence, while next_code_point takes only the length from it and
 * trusts the rest. Text from outside therefore has to pass through utf8_lossy before it is split
 * or walked.
 */
#include "common/utf8.h"

#include <cstdint>

namespace cbn {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Only the second byte has a range that depends on the first; later bytes are 0x80 to 0xBF. The
// narrowed ranges exclude overlong forms, surrogates and values above U+10FFFF.
struct LeadByte {
  int continuation_count;  // 0 for a byte that cannot start a sequence
  unsigned char second_min;
  unsigned char second_max;
};

// Well-formed sequences by their first byte (Unicode, table 3-7).
LeadByte classify(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  // Must come before the E1 to EF range, which would otherwise accept ED A0 80, a surrogate.
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  const int extra = classify(b).continuation_count;
  // The sum is the index of the sequence's last byte, so equality with the size already means it
  // is cut short.
  if (extra == 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;  // not well-formed after all: never read past the end
    return 0xFFFD;
  }
  // Keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. E2 82 AC gives 2,
  // then 0x82, then U+20AC.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + 1 + static_cast<std::size_t>(k)]) & 0x3F);
  }
  i += 1 + static_cast<std::size_t>(extra);
  return cp;
}

bool is_unicode_whitespace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const LeadByte lead = classify(b);
    if (lead.continuation_count == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < lead.continuation_count; ++k, ++j) {
      const unsigned char lo = k == 0 ? lead.second_min : 0x80;
      const unsigned char hi = k == 0 ? lead.second_max : 0xBF;
      if (j >= bytes.size()) {
        complete = false;
        break;
      }
      const auto c = static_cast<unsigned char>(bytes[j]);
      // The offending byte is not consumed; the outer loop judges it afresh. E2 82 41 becomes one
      // U+FFFD and then "A".
      if (c < lo || c > hi) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // next_code_point moves i past the character, so its start is kept here to end the piece
    // before the white space.
    const std::size_t at = i;
    if (is_unicode_whitespace(next_code_point(text, i))) {
      if (at > start) pieces.push_back(text.substr(start, at - start));
      start = i;
    }
  }
  // The last piece has no white space after it to close it.
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

// Lossy decoding changes exactly the ill-formed parts.
bool is_valid_utf8(std::string_view bytes) { return utf8_lossy(bytes) == bytes; }

}  // namespace cbn
