#pragma once
// Upload slots and downloads that may point at the object store itself:
// an absolute signed address when the store gives one, else the API path
// that carries the bytes.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "http/message.h"
#include "store/object_store.h"

namespace cbn::svc::http {

// base plus `upload_url` and `upload_headers`.
inline nlohmann::json with_upload_slot(nlohmann::json base, const std::optional<UploadAddress>& direct,
                                       const std::string& api_path, const nlohmann::json& api_headers = {}) {
  if (direct) {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [k, v] : direct->headers) headers[k] = v;
    base["upload_url"] = direct->url;
    base["upload_headers"] = headers;
  } else {
    base["upload_url"] = api_path;
    base["upload_headers"] = api_headers.is_null() ? nlohmann::json::object() : api_headers;
  }
  return base;
}

// A public read answered by the store: the reader follows to a signed
// address that expires soon, so it is never cached.
inline void send_redirect(Res& res, const std::string& url) {
  res.status = 302;
  res.set_header("Location", url);
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
}

}  // namespace cbn::svc::http
