/*
 * Decodes callback values into valid UTF-8 and builds the loopback address for a port.
 */
#include "sso/percent_encoding.h"

#include "common/utf8.h"

namespace cbn::sso {

std::string percent_decode(std::string_view value) { return utf8_lossy(cbn::percent_decode(value, true)); }

std::string callback_address(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/auth/callback";
}

}  // namespace cbn::sso
