#pragma once
// The HTTP front: routes, CORS for the allowed origins, body limits, one log
// line per request and the web app for every other GET. Connections wait on
// event loops; reads of the API on SQLite run on the loop that read them,
// everything else on workers, uploads on workers of their own.
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "config/settings.h"
#include "http/connection.h"
#include "http/listener.h"
#include "http/routes.h"
#include "http/static_files.h"
#include "http/worker_pool.h"

namespace cbn::svc::http {

class Server final : private RequestHandler {
 public:
  Server(const Settings& settings, std::vector<Route> routes);
  ~Server() override;
  // Binds the listening socket and answers the port (the chosen one for 0).
  int bind();
  void run();  // until stop()
  void stop();

 private:
  struct CompiledRoute {
    Route route;
    std::regex pattern;
    std::string prefix;  // the pattern's literal start, checked before the expression
  };

  Plan plan(Req& req, Res& res) override;
  void refuse(Refusal why, Res& res) override;
  void finished(const Req& req, const Res& res, std::chrono::steady_clock::duration took) override;

  bool before_routing(Req& req, Res& res);
  const CompiledRoute* find_route(const std::string& method, Req& req) const;
  bool origin_allowed(const std::string& origin) const;

  Settings settings_;
  std::vector<CompiledRoute> routes_;
  StaticFiles static_files_;
  WorkerPool handlers_;
  // Uploads hold their thread while the body arrives; they have their own so
  // that slow ones never keep other requests waiting.
  WorkerPool streams_;
  Listener listener_;
};

// Whether the store answers over the network (PostgreSQL) rather than from
// a local file: then every handler runs on a worker.
bool store_waits_on_network(const Settings& settings);
// Threads of the event loops, of the handlers' workers and of the uploads'.
std::size_t loop_threads(const Settings& settings);
std::size_t worker_threads(const Settings& settings);
std::size_t stream_threads(const Settings& settings);
// The most threads that may use the store at once.
std::size_t store_users(const Settings& settings);

}  // namespace cbn::svc::http
