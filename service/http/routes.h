#pragma once
// The route table: method and path pattern to handler, for every endpoint of
// the API.
#include <functional>
#include <string>
#include <vector>

#include "http/api.h"
#include "http/connection.h"
#include "http/oidc_api.h"

namespace cbn::svc::http {

struct Route {
  std::string method;
  std::string pattern;  // a regular expression over the decoded path
  std::function<void(const Req&, Res&)> handler;
  // Set instead of handler for routes whose body is streamed (uploads).
  std::function<void(const Req&, Res&, const Body&)> streaming;
  // Whether the route reads a multipart form (every other route refuses one).
  bool takes_form = false;
  // A read that waits on another server (an identity provider) runs on a
  // worker like a write, never on the connection's loop.
  bool waits_on_network = false;
  // Where the store waits on another server: a step the loop runs first,
  // answering what it can without a worker (see FirstStep).
  std::function<void(const Req&, Res&, const boost::asio::any_io_executor&, std::function<void(bool)>)> loop_first =
      nullptr;
};

std::vector<Route> api_routes(Api& api, OidcApi& oidc);

}  // namespace cbn::svc::http
