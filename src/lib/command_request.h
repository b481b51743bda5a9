#pragma once
// One call of the page to a command of the command table, and its answer.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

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
// JSON string, the error the page's promise is rejected with.
struct Reply {
  bool ok;
  std::string json;

  // Texts that are not UTF-8 (a path from the file system) are sent with
  // U+FFFD in place of the bad bytes rather than failing the call.
  template <class JsonValue>
  static std::string text_of(const JsonValue& value) {
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
  }
  template <class JsonValue>
  static Reply result(const JsonValue& value) {
    return {true, text_of(value)};
  }
  static Reply result(std::nullptr_t) { return {true, "null"}; }
  static Reply result(bool value) { return {true, value ? "true" : "false"}; }
  // A vault's content as a JSON array of numbers, written straight from the
  // bytes: the same text as a JSON document of them would give, without one
  // element per byte.
  static Reply byte_list(std::span<const std::uint8_t> bytes) {
    std::string text(bytes.size() * 4 + 2, '\0');
    char* out = text.data();
    *out++ = '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const unsigned b = bytes[i];
      *out = static_cast<char>('0' + b / 100);
      out += b >= 100;
      *out = static_cast<char>('0' + b / 10 % 10);
      out += b >= 10;
      *out++ = static_cast<char>('0' + b % 10);
      *out++ = ',';
    }
    if (!bytes.empty()) --out;  // no comma after the last
    *out++ = ']';
    text.resize(static_cast<std::size_t>(out - text.data()));
    return {true, std::move(text)};
  }
  static Reply error(std::string_view text) { return {false, text_of(nlohmann::json(std::string(text)))}; }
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
