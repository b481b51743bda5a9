#include "domain/oidc_fetch.h"

#include <boost/beast/http.hpp>
#include <exception>

#include "common/base64.h"
#include "common/percent.h"
#include "util/http_client.h"

namespace cbn::svc {

namespace {

namespace bhttp = boost::beast::http;

// Discovery documents, key sets and token answers are a few KiB.
constexpr HttpLimits kLimits{std::chrono::seconds(10), std::chrono::seconds(15), 1024 * 1024};

FetchAnswer fetch(const std::string& url, bhttp::verb method, const std::string& authorization, std::string body) {
  const auto at = parse_http_url(url);
  if (!at) return {};
  bhttp::request<bhttp::string_body> req(method, at->target, 11);
  req.set(bhttp::field::host, at->endpoint.authority());
  req.set(bhttp::field::accept, "application/json");
  req.set(bhttp::field::user_agent, "cobaltnest-service");
  req.set(bhttp::field::connection, "close");
  if (!authorization.empty()) req.set(bhttp::field::authorization, authorization);
  if (method == bhttp::verb::post) {
    req.set(bhttp::field::content_type, "application/x-www-form-urlencoded");
    req.body() = std::move(body);
    req.prepare_payload();
  }
  try {
    const HttpAnswer answer = http_exchange(at->endpoint, req, kLimits);
    return {answer.status, answer.body};
  } catch (const std::exception&) {
    // Unreachable, too slow, a certificate that does not hold, an answer
    // too large: each is no answer, which the sign-on reports as such.
    return {};
  }
}

}  // namespace

std::string url_encode(const std::string& value) { return percent_encode(value); }

FetchAnswer HttpOidcFetch::get(const std::string& url) { return fetch(url, bhttp::verb::get, "", ""); }

FetchAnswer HttpOidcFetch::post_form(const std::string& url,
                                     const std::vector<std::pair<std::string, std::string>>& form,
                                     const std::string& basic_user, const std::string& basic_password) {
  std::string authorization;
  if (!basic_user.empty()) {
    // RFC 6749 2.3.1: both parts are form-encoded before they are joined.
    authorization = "Basic " + base64_encode(url_encode(basic_user) + ":" + url_encode(basic_password));
  }
  std::string body;
  for (const auto& [k, v] : form) {
    if (!body.empty()) body += '&';
    body += url_encode(k) + "=" + url_encode(v);
  }
  return fetch(url, bhttp::verb::post, authorization, std::move(body));
}

}  // namespace cbn::svc
