#pragma once
// Identifiers: the rules for names that become paths, and new version-4 UUIDs.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "local_store/result.h"

namespace cbn::local_store {

// 1 to 128 bytes of A-Z, a-z, 0-9, "-" and "_"; else "invalid <kind> id".
Result<void> validate_file_id(std::string_view kind, std::string_view id);
// Refuses "", ".", "..", and names holding "/", "\" or NUL.
Result<void> validate_username(std::string_view name);

using UuidBytes = std::array<std::uint8_t, 16>;
// 16 random bytes from the system source with the version 4 and variant bits set.
UuidBytes new_uuid_v4_bytes();
// Lower-case hyphenated text form, 36 characters.
std::string uuid_text(const UuidBytes& bytes);
std::string new_uuid_v4();

}  // namespace cbn::local_store
