/*
 * Turns named values of a command's payload into typed arguments. The public readers go through
 * lookup(), directly when a key may be absent or through required() otherwise, then test the JSON
 * type before converting. A mismatch ends in fail(), which throws, so the code after a check can
 * rely on it. Number arrays may arrive as JSON arrays or as binary values, and byte_list() and
 * record() accept both forms.
 */
#include "lib/arg_reader.h"

#include <limits>

#include "lib/command_errors.h"

namespace cbn::desktop {
namespace {

// Words the found value for an error: the text abc gives string "abc", with dump() adding the
// quotes, while arrays and objects are named without their content.
std::string describe(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer:
    case Type::number_unsigned: return "integer `" + value.dump() + "`";
    case Type::number_float: return "floating point `" + value.dump() + "`";
    case Type::string: return "string " + value.dump();
    case Type::array:
    case Type::binary: return "sequence";  // binary: a number array decoded to bytes
    case Type::object: return "map";
    default: return "a value";
  }
}

bool is_integer(const nlohmann::json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

// An integer JSON value that fits 0..max; type failure for a non-integer,
// value failure for an integer out of range.
std::uint64_t unsigned_in_range(const ArgReader& reader, std::string_view key, const nlohmann::json& value,
                                std::uint64_t max, std::string_view expected) {
  if (!is_integer(value)) reader.fail(key, json_type_failure(value, expected));
  // The sign is tested first because the unsigned read below would wrap -1 to
  // 18446744073709551615. Unsigned values also count as is_number_integer(), so one of 2^63 or
  // more turns negative here and fails too; the callers' limits are far below that.
  if (value.is_number_integer() && value.get<std::int64_t>() < 0) reader.fail(key, json_value_failure(value, expected));
  const auto number = value.get<std::uint64_t>();
  if (number > max) reader.fail(key, json_value_failure(value, expected));
  return number;
}

}  // namespace

std::string json_type_failure(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string json_value_failure(const nlohmann::json& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

void ArgReader::fail(std::string_view key, std::string_view detail) const {
  throw InvalidArgument(invalid_args(key, command_, detail));
}

// The pointer refers into the payload itself, so it is good only while the payload lives.
const nlohmann::json* ArgReader::lookup(std::string_view key) const {
  const auto* json = std::get_if<nlohmann::json>(&payload_);
  if (json == nullptr) fail(key, bytes_payload_detail(command_, key));
  if (!json->is_object()) return nullptr;
  const auto it = json->find(key);
  return it == json->end() ? nullptr : &*it;
}

const nlohmann::json& ArgReader::required(std::string_view key) const {
  const nlohmann::json* value = lookup(key);
  if (value == nullptr) fail(key, missing_key_detail(command_, key));
  return *value;
}

std::string ArgReader::text(std::string_view key) const {
  const nlohmann::json& value = required(key);
  if (!value.is_string()) fail(key, json_type_failure(value, "a string"));
  return value.get<std::string>();
}

// An absent key and an explicit null both give nullopt; any other value that is not a string
// fails.
std::optional<std::string> ArgReader::optional_text(std::string_view key) const {
  const nlohmann::json* value = lookup(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) fail(key, json_type_failure(*value, "a string"));
  return value->get<std::string>();
}

std::optional<std::uint32_t> ArgReader::optional_u32(std::string_view key) const {
  const nlohmann::json* value = lookup(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return static_cast<std::uint32_t>(
      unsigned_in_range(*this, key, *value, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint16_t ArgReader::u16(std::string_view key) const {
  const nlohmann::json& value = required(key);
  return static_cast<std::uint16_t>(
      unsigned_in_range(*this, key, value, std::numeric_limits<std::uint16_t>::max(), "u16"));
}

std::vector<std::uint8_t> ArgReader::byte_list(std::string_view key) const {
  const nlohmann::json& value = required(key);
  // Moving leaves an empty binary value in the payload, so a second read of the same key would
  // return no bytes.
  if (value.is_binary()) {
    // The payload object itself is not const when the reader may take.
    if (may_take_) return std::move(const_cast<nlohmann::json&>(value).get_binary());
    return value.get_binary();
  }
  if (!value.is_array()) fail(key, json_type_failure(value, "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const nlohmann::json& element : value) {
    // For [1, 256] the first element is stored, then 256 fails under the list's key, without its
    // position.
    bytes.push_back(static_cast<std::uint8_t>(unsigned_in_range(*this, key, element, 255, "u8")));
  }
  return bytes;
}

// The result refers to the payload or to an entry of converted_. That is a list, so later calls
// that add entries leave earlier references valid; a converted one ends with the reader.
const nlohmann::json& ArgReader::record(std::string_view key, std::string_view expected) const {
  const nlohmann::json& value = required(key);
  if (value.is_null()) fail(key, json_type_failure(value, expected));
  if (value.is_binary()) {
    // Record readers judge arrays element by element: give them the numbers.
    nlohmann::json& numbers = converted_.emplace_back(nlohmann::json::array());
    for (std::uint8_t byte : value.get_binary()) numbers.push_back(byte);
    return numbers;
  }
  return value;
}

}  // namespace cbn::desktop
