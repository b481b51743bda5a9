#include "sso/percent_encoding.h"

#include "common/utf8.h"

namespace cbn::sso {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      bytes += ' ';
      continue;
    }
    if (c == '%' && value.size() - i > 2) {
      const int hi = hex_value(value[i + 1]);
      const int lo = hex_value(value[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += c;
  }
  return utf8_lossy(bytes);
}

std::string callback_address(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/auth/callback";
}

}  // namespace cbn::sso
