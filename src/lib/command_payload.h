#pragma once
// Parses a command call's JSON arguments. A vault's content arrives as a JSON
// array of numbers, up to four characters per byte: an array of plain
// integers 0..255 at the top level of the arguments object is decoded
// straight into bytes (held as a JSON binary value) instead of one JSON
// element per byte. Everything else, and any array that holds something
// else, goes through the JSON parser as before, so readers see the same
// values and answer the same errors.
#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

namespace cbn::desktop {

// The arguments, or nothing when the text is not valid JSON.
std::optional<nlohmann::json> parse_command_arguments(std::span<const std::uint8_t> text);

}  // namespace cbn::desktop
