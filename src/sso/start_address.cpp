#include "sso/start_address.h"

#include <string>

#include "common/utf8.h"
#include "sso/sso_messages.h"

namespace cbn::sso {
namespace {

// White space and control characters would change what the browser
// launcher is handed (a second address, a different one), so such an
// address is refused like any other malformed one.
bool has_space_or_control(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::size_t i = 0;
  while (i < valid.size()) {
    const char32_t cp = next_code_point(valid, i);
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || is_unicode_whitespace(cp)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string_view> start_address_error(std::string_view start_url) {
  if (!start_url.starts_with("https://") && !start_url.starts_with("http://")) {
    return messages::kAddressNotAbsolute;
  }
  if (has_space_or_control(start_url)) return messages::kAddressNotAbsolute;
  if (start_url.find_first_of("?#") != std::string_view::npos) return messages::kAddressHasQuery;
  return std::nullopt;
}

}  // namespace cbn::sso
