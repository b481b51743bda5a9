#pragma once
#include <string>
#include <string_view>

namespace cbn::svc {

// Lower-case hyphenated version-4 UUID.
std::string new_uuid();
// True only for the exact form new_uuid() makes; every id taken from a path
// goes through this before it reaches the store.
bool is_uuid(std::string_view text);

}  // namespace cbn::svc
