#pragma once
// The HTTP front: routes, CORS for the allowed origins, body limits, one log
// line per request and the web app for every other GET.
#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "http/connection.h"
#include "http/routes.h"
#include "http/static_files.h"

namespace cbn::svc::http {

class Server {
 public:
  Server(const Settings& settings, std::vector<Route> routes);
  // Binds the listening socket and answers the port (the chosen one for 0).
  int bind();
  void run();  // until stop()
  void stop();

 private:
  httplib::Server::HandlerResponse before_routing(const httplib::Request& req, httplib::Response& res);
  bool origin_allowed(const std::string& origin) const;

  Settings settings_;
  GuardedServer server_;
  StaticFiles static_files_;
};

std::size_t worker_threads(const Settings& settings);

}  // namespace cbn::svc::http
