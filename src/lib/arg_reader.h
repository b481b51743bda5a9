#pragma once
// Reads a command's named arguments from its payload, one key at a time, by
// the argument kinds of the command table. The first failure ends the call
// with the invalid-argument error; the handler does not run.
#include <cstdint>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/command_request.h"

namespace cbn::desktop {

// Carries the full invalid-argument error text.
class InvalidArgument : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The JSON reader's own words for a value that is not of the wanted kind.
std::string json_type_failure(const nlohmann::json& found, std::string_view expected);
std::string json_value_failure(const nlohmann::json& found, std::string_view expected);

class ArgReader {
 public:
  ArgReader(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}
  // Over a payload the reader may take from: byte_list() then moves the
  // decoded bytes out instead of copying them (each key is read once).
  ArgReader(std::string_view command, Payload& payload) : command_(command), payload_(payload), may_take_(true) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::optional<std::uint32_t> optional_u32(std::string_view key) const;
  std::uint16_t u16(std::string_view key) const;
  std::vector<std::uint8_t> byte_list(std::string_view key) const;
  // A required value of any JSON type except null, for record kinds that
  // their owner converts (see fail()).
  const nlohmann::json& record(std::string_view key, std::string_view expected) const;

  // Raises the invalid-argument error for key with the given detail.
  [[noreturn]] void fail(std::string_view key, std::string_view detail) const;

 private:
  // The value under key; nullptr when absent (a payload that is no object
  // holds no key). Raises for a raw-bytes payload.
  const nlohmann::json* lookup(std::string_view key) const;
  const nlohmann::json& required(std::string_view key) const;

  std::string_view command_;
  const Payload& payload_;
  // Number arrays that arrived as bytes, turned back into JSON for record().
  mutable std::list<nlohmann::json> converted_;
  bool may_take_ = false;
};

}  // namespace cbn::desktop
