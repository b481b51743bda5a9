// Percent-encoding of the return address and decoding of callback values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/percent.h"

namespace cbn::sso {

// Encoding and the byte decoding are common/percent.h's.
using cbn::percent_encode;

// "+" becomes a space and each well-formed "%XX" its byte, in one pass; a
// "%" without two hex digits after it stays. The bytes are then read as
// UTF-8 with invalid sequences replaced by U+FFFD.
std::string percent_decode(std::string_view value);

// "http://127.0.0.1:{port}/auth/callback".
std::string callback_address(std::uint16_t port);

}  // namespace cbn::sso
