#pragma once
// Time stamps: RFC 3339 in UTC with "+00:00"; a fraction of 3, 6 or 9
// digits only when it is not zero.
#include <chrono>
#include <string>

namespace cbn::local_store {

std::string format_rfc3339(std::chrono::system_clock::time_point time);
std::string now_rfc3339();

}  // namespace cbn::local_store
