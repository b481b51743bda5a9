#pragma once
// The texts with which the framework answers calls it cannot hand to a
// handler. The page shows them as received.
#include <string>
#include <string_view>

namespace cbn::desktop {

inline std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

inline std::string command_not_allowed(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

inline std::string invalid_args(std::string_view key, std::string_view name, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(name) + "`: " + std::string(detail);
}

inline std::string missing_key_detail(std::string_view name, std::string_view key) {
  return "command " + std::string(name) + " missing required key " + std::string(key);
}

inline std::string bytes_payload_detail(std::string_view name, std::string_view key) {
  return "command " + std::string(name) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

}  // namespace cbn::desktop
