#pragma once
// Hex: written in lower case, read in either case.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cbn {

std::string hex_encode(std::span<const std::uint8_t> bytes);
// Answers nothing for an odd length or a non-hex character.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

}  // namespace cbn
