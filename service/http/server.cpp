#include "http/server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "domain/errors.h"
#include "http/responses.h"

namespace cbn::svc::http {

namespace {

using Clock = std::chrono::steady_clock;
// The worker thread that routes a request also logs it.
thread_local Clock::time_point t_request_start{};

void log_request(const httplib::Request& req, const httplib::Response& res) {
  char line[600];
  const std::string path = req.path.size() > 400 ? req.path.substr(0, 400) + "..." : req.path;
  if (t_request_start == Clock::time_point{}) {
    std::snprintf(line, sizeof line, "%s %s %d -\n", req.method.c_str(), path.c_str(), res.status);
  } else {
    const double ms =
        std::chrono::duration<double, std::milli>(Clock::now() - t_request_start).count();
    std::snprintf(line, sizeof line, "%s %s %d %.1fms\n", req.method.c_str(), path.c_str(), res.status, ms);
  }
  t_request_start = Clock::time_point{};
  std::fputs(line, stderr);
}

const char* default_message(int status) {
  switch (status) {
    case 400: return "Bad request";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 413: return "The request body is too large";
    case 414: return "The request address is too long";
    case 416: return "Range not satisfiable";
    default: return status >= 500 ? "Internal server error" : "Request failed";
  }
}

template <typename... Args, typename Fn>
auto guarded(Fn fn, bool streaming) {
  return [fn, streaming](const httplib::Request& req, httplib::Response& res, Args... args) {
    try {
      fn(req, res, args...);
      return;
    } catch (const DomainError& e) {
      send_domain_error(res, e);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
      send_error(res, 500, "Internal server error", "internal");
    }
    // The rest of an unread upload must not be taken for the next request.
    if (streaming) res.set_header("Connection", "close");
  };
}

}  // namespace

std::size_t worker_threads(const Settings& settings) {
  if (settings.threads > 0) return settings.threads;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // A keep-alive connection holds its worker; leave room for browsers' idle ones.
  return std::clamp<std::size_t>(cores * 4, 16, 128);
}

Server::Server(const Settings& settings, std::vector<Route> routes)
    : settings_(settings), static_files_(settings.web_dir) {
  for (const auto& pattern : large_body_patterns()) large_bodies_.emplace_back(pattern);

  const std::size_t threads = worker_threads(settings_);
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_.set_keep_alive_max_count(1000);
  server_.set_tcp_nodelay(true);
  server_.set_payload_max_length(static_cast<std::size_t>(settings_.max_upload_bytes));
  server_.set_read_timeout(30);
  server_.set_write_timeout(30);

  for (auto& r : routes) {
    if (r.streaming) {
      auto h = guarded<const httplib::ContentReader&>(r.streaming, true);
      if (r.method == "POST") server_.Post(r.pattern, h);
      if (r.method == "PUT") server_.Put(r.pattern, h);
      if (r.method == "PATCH") server_.Patch(r.pattern, h);
      continue;
    }
    auto h = guarded<>(r.handler, false);
    if (r.method == "GET") server_.Get(r.pattern, h);
    if (r.method == "POST") server_.Post(r.pattern, h);
    if (r.method == "PUT") server_.Put(r.pattern, h);
    if (r.method == "PATCH") server_.Patch(r.pattern, h);
    if (r.method == "DELETE") server_.Delete(r.pattern, h);
  }
  server_.Get("/.*", guarded<>([this](const httplib::Request& req, httplib::Response& res) {
                static_files_.serve(req, res);
              },
                               false));

  server_.set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return before_routing(req, res); });
  server_.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        send_error(res, res.status, default_message(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    send_error(res, 500, "Internal server error", "internal");
  });
  if (settings_.log_requests) server_.set_logger(log_request);
}

bool Server::origin_allowed(const std::string& origin) const {
  return !origin.empty() &&
         std::find(settings_.allowed_origins.begin(), settings_.allowed_origins.end(), origin) !=
             settings_.allowed_origins.end();
}

httplib::Server::HandlerResponse Server::before_routing(const httplib::Request& req, httplib::Response& res) {
  t_request_start = Clock::now();
  res.set_header("X-Content-Type-Options", "nosniff");
  const bool api = req.path == "/api" || req.path.rfind("/api/", 0) == 0;
  if (api) res.set_header("Cache-Control", "no-store");

  const std::string origin = req.get_header_value("Origin");
  if (origin_allowed(origin)) {
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
  }
  if (req.method == "OPTIONS") {
    if (origin_allowed(origin)) {
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
    }
    res.status = 204;
    return httplib::Server::HandlerResponse::Handled;
  }

  // Refuse an oversized body before reading it.
  if (req.has_header("Content-Length")) {
    const std::string text = req.get_header_value("Content-Length");
    std::uint64_t length = 0;
    try {
      length = std::stoull(text);
    } catch (...) {
      send_error(res, 400, "Bad request");
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    bool too_large = length > settings_.max_upload_bytes;
    if (!too_large && length > settings_.max_json_bytes) {
      too_large = std::none_of(large_bodies_.begin(), large_bodies_.end(),
                               [&](const std::regex& re) { return std::regex_match(req.path, re); });
    }
    if (too_large) {
      send_error(res, 413, "The request body is too large", "too_large");
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

int Server::bind() {
  if (settings_.port == 0) return server_.bind_to_any_port(settings_.host);
  return server_.bind_to_port(settings_.host, settings_.port) ? settings_.port : -1;
}

void Server::run() { server_.listen_after_bind(); }

void Server::stop() { server_.stop(); }

}  // namespace cbn::svc::http
