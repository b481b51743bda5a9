/*
 * Parses a request body into a JSON object under size and depth limits, then reads single fields
 * from it with type checks. The readers share one pattern: find the key, settle absent and null,
 * check the type, convert. Whatever the client got wrong becomes an exception whose text can go
 * into the answer.
 */
#include "http/json_body.h"

#include "domain/errors.h"

namespace cbn::svc::http {

using nlohmann::json;

json parse_object(const std::string& body, std::size_t max_bytes) {
  if (body.size() > max_bytes) {
    throw DomainError(ErrorKind::too_large, "The request body is too large", "too_large");
  }
  if (body.empty()) return json::object();
  bool too_deep = false;
  // The outermost object starts at depth 0 and its members are at depth 1, so a value inside 33
  // nested containers trips the limit of 32. From then on the callback returns false, which makes
  // the parser discard values instead of keeping them.
  json::parser_callback_t limit_depth = [&](int depth, json::parse_event_t, json&) {
    if (depth > kMaxJsonDepth) too_deep = true;
    return !too_deep;
  };
  json j;
  try {
    j = json::parse(body, limit_depth);
  } catch (const json::exception&) {
    throw bad_request("The request body is not valid JSON", "invalid_json");
  }
  // Must come before the object test: discarding can leave j without its object, and the client
  // would be told the wrong reason.
  if (too_deep) throw bad_request("The request body is nested too deeply", "invalid_json");
  if (!j.is_object()) throw bad_request("The request body must be a JSON object", "invalid_json");
  return j;
}

std::string required_string(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) throw bad_request(std::string(key) + " is required");
  if (!it->is_string()) throw bad_request(std::string(key) + " must be a text");
  return it->get<std::string>();
}

std::optional<std::string> optional_string(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw bad_request(std::string(key) + " must be a text");
  return it->get<std::string>();
}

// The inner type is spelled out on return so that null gives a filled outer optional holding an
// empty one, distinct from the nullopt of an absent key.
std::optional<std::optional<std::string>> nullable_string(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) throw bad_request(std::string(key) + " must be a text or null");
  return std::optional<std::string>{it->get<std::string>()};
}

std::optional<std::int64_t> optional_integer(const json& obj, const char* key, std::int64_t min, std::int64_t max) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  // Goes by how the number is written: 2.0 is stored as floating point and refused.
  if (!it->is_number_integer()) throw bad_request(std::string(key) + " must be a whole number");
  std::int64_t v = 0;
  // The parser stores non-negative integers as unsigned. Comparing before the cast matters:
  // 9223372036854775808 would turn negative as int64.
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) throw bad_request(std::string(key) + " is out of range");
    v = static_cast<std::int64_t>(u);
  } else {
    v = it->get<std::int64_t>();
  }
  if (v < min || v > max) throw bad_request(std::string(key) + " is out of range");
  return v;
}

std::optional<bool> optional_bool(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw bad_request(std::string(key) + " must be true or false");
  return it->get<bool>();
}

}  // namespace cbn::svc::http
