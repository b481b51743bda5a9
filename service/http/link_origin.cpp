#include "http/link_origin.h"

namespace cbn::svc::http {

std::string link_origin(const httplib::Request& req, const std::string& public_url) {
  if (!public_url.empty()) return public_url;
  const std::string proto = req.get_header_value("X-Forwarded-Proto") == "https" ? "https" : "http";
  return proto + "://" + req.get_header_value("Host");
}

}  // namespace cbn::svc::http
