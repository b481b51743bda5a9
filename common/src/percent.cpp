/*
 * Escapes and unescapes byte strings in one left-to-right pass each. Neither direction can refuse
 * its input: the encoder has an output for each byte value, and the decoder copies what it cannot
 * read as an escape.
 */
#include "common/percent.h"

namespace cbn {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string percent_encode(std::string_view bytes, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    // Unsigned, so that the shift below yields 0 to 15 for bytes above 127 too and stays inside
    // kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved || (keep_slash && c == '/')) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string percent_decode(std::string_view text, bool plus_as_space) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_as_space) {
      bytes += ' ';
      continue;
    }
    // Both digits must exist before they are read; "%4" at the end is copied as it is.
    if (c == '%' && text.size() - i > 2) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        // Steps over the digits, so decoded output is not scanned again.
        i += 2;
        continue;
      }
    }
    bytes += c;
  }
  return bytes;
}

}  // namespace cbn
