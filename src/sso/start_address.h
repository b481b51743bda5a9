// The check of the service's sign-in start address before a port is opened.
#pragma once

#include <optional>
#include <string_view>

namespace cbn::sso {

// The error text for an unusable start address, or nothing when it may be
// opened: it must begin with "https://" or "http://" (in lower case), carry
// no white space or control character, and hold no "?" or "#".
std::optional<std::string_view> start_address_error(std::string_view start_url);

}  // namespace cbn::sso
