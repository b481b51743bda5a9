#include "domain/oidc_fetch.h"

#include "common/percent.h"

#include <httplib.h>

#include <optional>

namespace cbn::svc {

namespace {

struct Target {
  std::string origin;  // scheme://host[:port]
  std::string path;    // with its query
};

std::optional<Target> split_url(const std::string& url) {
  std::size_t scheme_end = 0;
  if (url.rfind("https://", 0) == 0) {
    scheme_end = 8;
  } else if (url.rfind("http://", 0) == 0) {
    scheme_end = 7;
  } else {
    return std::nullopt;
  }
  const auto slash = url.find('/', scheme_end);
  Target t;
  t.origin = url.substr(0, slash);
  t.path = slash == std::string::npos ? "/" : url.substr(slash);
  if (t.origin.size() <= scheme_end) return std::nullopt;
  return t;
}

std::unique_ptr<httplib::Client> client_for(const std::string& origin) {
  auto c = std::make_unique<httplib::Client>(origin);
  c->set_connection_timeout(10);
  c->set_read_timeout(15);
  c->set_write_timeout(15);
  c->set_follow_location(false);
  if (origin.rfind("https://", 0) == 0) {
    c->enable_server_certificate_verification(true);
    c->set_ca_cert_path("/etc/ssl/certs/ca-certificates.crt");
  }
  return c;
}

FetchAnswer answer(const httplib::Result& r) {
  if (!r) return {};
  return {r->status, r->body};
}

}  // namespace

std::string url_encode(const std::string& value) { return percent_encode(value); }

FetchAnswer HttpOidcFetch::get(const std::string& url) {
  auto t = split_url(url);
  if (!t) return {};
  auto c = client_for(t->origin);
  return answer(c->Get(t->path.c_str(), httplib::Headers{{"Accept", "application/json"}}));
}

FetchAnswer HttpOidcFetch::post_form(const std::string& url,
                                     const std::vector<std::pair<std::string, std::string>>& form,
                                     const std::string& basic_user, const std::string& basic_password) {
  auto t = split_url(url);
  if (!t) return {};
  auto c = client_for(t->origin);
  if (!basic_user.empty()) {
    // RFC 6749 2.3.1: both parts are form-encoded before they are joined.
    c->set_basic_auth(url_encode(basic_user).c_str(), url_encode(basic_password).c_str());
  }
  std::string body;
  for (const auto& [k, v] : form) {
    if (!body.empty()) body += '&';
    body += url_encode(k) + "=" + url_encode(v);
  }
  return answer(c->Post(t->path.c_str(), httplib::Headers{{"Accept", "application/json"}}, body,
                        "application/x-www-form-urlencoded"));
}

}  // namespace cbn::svc
