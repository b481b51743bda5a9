#pragma once
// The service's outgoing calls to identity providers: JSON reads (discovery,
// keys) and the token request. HTTPS checks the provider's certificate
// against the system's trust store; plain HTTP is for loopback test
// providers.
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace cbn::svc {

struct FetchAnswer {
  int status = 0;  // 0 when no answer came
  std::string body;
};

class OidcFetch {
 public:
  virtual ~OidcFetch() = default;
  virtual FetchAnswer get(const std::string& url) = 0;
  // application/x-www-form-urlencoded; HTTP Basic client authentication when
  // `basic_user` is not empty.
  virtual FetchAnswer post_form(const std::string& url, const std::vector<std::pair<std::string, std::string>>& form,
                                const std::string& basic_user, const std::string& basic_password) = 0;
};

class HttpOidcFetch final : public OidcFetch {
 public:
  FetchAnswer get(const std::string& url) override;
  FetchAnswer post_form(const std::string& url, const std::vector<std::pair<std::string, std::string>>& form,
                        const std::string& basic_user, const std::string& basic_password) override;
};

// Percent-encoding of one query or form value (RFC 3986 unreserved kept).
std::string url_encode(const std::string& value);

}  // namespace cbn::svc
