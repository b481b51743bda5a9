/*
 * Builds the origin from the request's headers only when no public URL is configured.
 */
#include "http/link_origin.h"

namespace cbn::svc::http {

std::string link_origin(const Req& req, const std::string& public_url) {
  if (!public_url.empty()) return public_url;
  // Anything but the exact text https gives http, so the header's own value never enters the
  // result.
  const std::string proto = req.header("X-Forwarded-Proto") == "https" ? "https" : "http";
  return proto + "://" + req.header("Host");
}

}  // namespace cbn::svc::http
