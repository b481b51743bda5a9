#pragma once
// One call of the page to a command of the command table, and its answer.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/shared_body.h"

namespace cbn::desktop {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// A call carries either one JSON value (the named arguments) or raw bytes
// (the body of save_export_file).
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// The answer of one call: a JSON text, either the result or (ok false) one
// JSON string, the error the page's promise is rejected with. A large result
// (a vault's content) is written straight into a sealed memory file, which
// the page channel hands over as it is.
struct Reply {
  bool ok;
  std::string json;
  std::shared_ptr<const UniqueFd> sealed;  // when set, it holds the text and json is empty

  // Texts that are not UTF-8 (a path from the file system) are sent with
  // U+FFFD in place of the bad bytes rather than failing the call.
  template <class JsonValue>
  static std::string text_of(const JsonValue& value) {
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
  }
  template <class JsonValue>
  static Reply result(const JsonValue& value) {
    return {true, text_of(value), nullptr};
  }
  static Reply result(std::nullptr_t) { return {true, "null", nullptr}; }
  static Reply result(bool value) { return {true, value ? "true" : "false", nullptr}; }
  // A vault's content as a JSON array of numbers (byte_list.h): the same
  // text as a JSON document of them would give, without one element per
  // byte.
  static Reply byte_list(std::span<const std::uint8_t> bytes);
  static Reply error(std::string_view text) { return {false, text_of(nlohmann::json(std::string(text))), nullptr}; }

  // The JSON text, wherever it is held.
  std::string text() const;
  std::size_t size() const;
};

// Takes the answer exactly once.
using Responder = std::function<void(Reply)>;

struct CommandRequest {
  std::string name;
  Payload payload;
  Headers headers;
  Responder respond;
};

}  // namespace cbn::desktop
