#pragma once
// The Base64 of attachment payloads: standard alphabet, canonical padding,
// zero spare bits. Failures carry the descriptions the page has always seen
// ("Invalid symbol 45, offset 3.", "Invalid padding", ...).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cbn::local_store {

// The bytes, or the description of the first fault.
std::variant<std::vector<std::uint8_t>, std::string> decode_payload_base64(std::string_view text);

}  // namespace cbn::local_store
