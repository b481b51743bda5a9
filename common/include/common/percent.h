#pragma once
// Percent-encoding (RFC 3986): the unreserved bytes A-Z, a-z, 0-9, "-", ".",
// "_" and "~" stay, every other byte becomes "%" and two upper-case hex
// digits. Decided byte by byte, never by the locale. Decoding is lenient and
// one pass: each well-formed "%XX" becomes its byte, any other "%" stays.
#include <string>
#include <string_view>

namespace cbn {

// `keep_slash` also keeps "/", for the path of an address.
std::string percent_encode(std::string_view bytes, bool keep_slash = false);

// `plus_as_space` also turns "+" into a space, as forms and queries mean it.
// The bytes come out as they were encoded, valid UTF-8 or not.
std::string percent_decode(std::string_view text, bool plus_as_space);

}  // namespace cbn
