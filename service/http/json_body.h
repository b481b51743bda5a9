#pragma once
// Reading request bodies as JSON objects, with limits on size and nesting,
// and typed field access whose failures name the field.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace cbn::svc::http {

constexpr int kMaxJsonDepth = 32;

// Throws DomainError(bad_request) unless the text is one JSON object within
// the limits; an empty body reads as an empty object.
nlohmann::json parse_object(const std::string& body, std::size_t max_bytes);

std::string required_string(const nlohmann::json& obj, const char* key);
// Absent or null: nothing.
std::optional<std::string> optional_string(const nlohmann::json& obj, const char* key);
// Absent: nothing; null: an empty optional inside; text: the text.
std::optional<std::optional<std::string>> nullable_string(const nlohmann::json& obj, const char* key);
std::optional<std::int64_t> optional_integer(const nlohmann::json& obj, const char* key, std::int64_t min,
                                             std::int64_t max);
std::optional<bool> optional_bool(const nlohmann::json& obj, const char* key);

}  // namespace cbn::svc::http
