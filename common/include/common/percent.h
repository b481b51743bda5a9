#pragma once
// Percent-encoding (RFC 3986): the unreserved bytes A-Z, a-z, 0-9, "-", ".",
// "_" and "~" stay, every other byte becomes "%" and two upper-case hex
// digits. Decided byte by byte, never by the locale.
#include <string>
#include <string_view>

namespace cbn {

// `keep_slash` also keeps "/", for the path of an address.
std::string percent_encode(std::string_view bytes, bool keep_slash = false);

}  // namespace cbn
