/*
 * Turns sign-in records into JSON objects whose keys keep the order written here. A missing code
 * or error becomes null instead of being left out, so an empty string stays distinct from no
 * value.
 */
#include "sso/sso.h"

namespace cbn::sso {
namespace {

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json SsoPrepared::to_json() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["url"] = url;
  json["port"] = port;
  json["opened"] = opened;
  return json;
}

nlohmann::ordered_json SsoOutcome::to_json() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["code"] = text_or_null(code);
  json["error"] = text_or_null(error);
  json["cancelled"] = cancelled;
  return json;
}

}  // namespace cbn::sso
