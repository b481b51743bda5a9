#pragma once
// Handlers of single sign-on: the provider list, the start and the
// provider's callback (browser navigations answered with redirects), the
// desktop handoff and the enrolment of a new federated account.
#include <cstddef>

#include "domain/accounts.h"
#include "domain/oidc.h"
#include "http/message.h"

namespace cbn::svc::http {

class OidcApi {
 public:
  OidcApi(Oidc& oidc, Accounts& accounts, std::size_t max_json_bytes)
      : oidc_(oidc), accounts_(accounts), max_json_(max_json_bytes) {}

  void providers(const Req&, Res&);
  void start(const Req&, Res&);
  void callback(const Req&, Res&);
  void handoff(const Req&, Res&);
  void enrol(const Req&, Res&);

 private:
  Oidc& oidc_;
  Accounts& accounts_;
  std::size_t max_json_;
};

}  // namespace cbn::svc::http
