#include "http/server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <unistd.h>

#include "domain/errors.h"
#include "http/gzip.h"
#include "http/responses.h"
#include "store/store_unavailable.h"
#include "util/cpus.h"

namespace cbn::svc::http {

namespace {

constexpr int kUnavailableRetryS = 2;

const char* default_message(int status) {
  switch (status) {
    case 400: return "Bad request";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 413: return "The request body is too large";
    case 414: return "The request address is too long";
    case 416: return "Range not satisfiable";
    case 431: return "The request headers are too large";
    default: return status >= 500 ? "Internal server error" : "Request failed";
  }
}

void run_guarded(const Req& req, Res& res, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const DomainError& e) {
    send_domain_error(res, e);
  } catch (const StoreUnavailable& e) {
    // The database is away for a moment; the client (or nginx, for a read)
    // tries again, and the pool reconnects once it is back.
    std::fprintf(stderr, "unavailable: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    res.set_header("Retry-After", std::to_string(kUnavailableRetryS));
    send_error(res, 503, "The service is briefly unavailable. Please try again in a moment.", "unavailable");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    send_error(res, 500, "Internal server error", "internal");
  }
}

// A failure a handler answered with a status alone gets the usual body.
void fill_error_body(Res& res) {
  if (res.status >= 400 && !res.has_content()) {
    send_error(res, res.status, default_message(res.status));
  }
}

// Content-Length when the request has one.
std::optional<std::uint64_t> declared_length(const Req& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  try {
    return std::stoull(req.header("Content-Length"));
  } catch (...) {
    return std::nullopt;
  }
}

// Why a request's body cannot be read safely, or nothing. Two differing
// lengths, or a length beside a transfer coding, would let a proxy in front
// of us and the service disagree on where the body ends. (The parser refuses
// most of these itself; this also covers the forms it lets through.)
std::optional<std::string> framing_fault(const Req& req) {
  const std::size_t lengths = req.header_count("Content-Length");
  for (std::size_t i = 0; i < lengths; ++i) {
    const std::string v = req.header("Content-Length", i);
    if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos) {
      return "The Content-Length header is not a number";
    }
    if (v != req.header("Content-Length")) return "The request has differing Content-Length headers";
  }
  const std::size_t codings = req.header_count("Transfer-Encoding");
  if (codings > 0) {
    if (lengths > 0) return "The request has both Content-Length and Transfer-Encoding";
    std::string te = req.header("Transfer-Encoding");
    std::transform(te.begin(), te.end(), te.begin(), [](unsigned char c) { return std::tolower(c); });
    if (codings > 1 || te != "chunked") return "Only the chunked transfer coding is accepted";
  }
  return std::nullopt;
}

// The web app never compresses what it sends; a compressed body that is cut
// short could otherwise be taken for a shorter one.
bool compressed(const Req& req) {
  for (std::size_t i = 0; i < req.header_count("Content-Encoding"); ++i) {
    std::string v = req.header("Content-Encoding", i);
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!v.empty() && v != "identity") return true;
  }
  return false;
}

// Whether the request carries body bytes (a length above zero, or chunks).
bool has_body(const Req& req) { return declared_length(req).value_or(0) > 0 || req.has_header("Transfer-Encoding"); }

// application/json, with parameters (a charset) or without.
bool is_json(const Req& req) {
  if (req.header_count("Content-Type") != 1) return false;
  const std::string value = req.header("Content-Type");
  std::string type = value.substr(0, value.find(';'));
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto first = type.find_first_not_of(" \t");
  const auto last = type.find_last_not_of(" \t");
  return first != std::string::npos && type.substr(first, last - first + 1) == "application/json";
}

void refuse_too_large(Res& res) { send_error(res, 413, "The request body is too large", "too_large"); }

bool is_api(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

// API answers are mostly Base64 of ciphertext and gain little; only the web
// app's files are compressed, and only with gzip (Brotli at a level worth
// having is too slow to run per request).
void compress_for(const Req& req, Res& res) {
  if (res.status != 200 || res.body.empty() || res.provider || res.shared_body || res.has_header("Content-Encoding")) {
    return;
  }
  if (req.header("Accept-Encoding").find("gzip") == std::string::npos) return;
  if (!compressible(res.header("Content-Type"))) return;
  auto packed = gzip(res.body);
  if (!packed) return;
  res.body = std::move(*packed);
  res.set_header("Content-Encoding", "gzip");
  res.set_header("Vary", "Accept-Encoding");
}

bool known_method(const std::string& m) {
  return m == "GET" || m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE" || m == "OPTIONS";
}

std::string literal_prefix(const std::string& pattern) {
  const std::size_t special = pattern.find_first_of("([.*+?\\^$|{");
  return pattern.substr(0, special);
}

ConnectionLimits limits_for(const Settings& s) {
  ConnectionLimits l;
  l.max_head_bytes = 64 * 1024;
  l.max_fields = 100;
  l.head_deadline = s.head_deadline;
  l.keep_alive_idle = s.keep_alive_idle;
  l.trusted_proxies = s.trusted_proxies;
  return l;
}

}  // namespace

bool store_waits_on_network(const Settings& settings) { return !settings.database_url.empty(); }

std::size_t worker_threads(const Settings& settings) {
  if (settings.threads > 0) return settings.threads;
  const std::size_t cores = usable_cpus();
  // Handlers block on SQLite and files; a waiting connection holds none. A
  // handler on PostgreSQL spends most of its time waiting for answers, so
  // many more run at once per CPU before the CPU is the limit.
  if (store_waits_on_network(settings)) return std::clamp<std::size_t>(cores * 8, 16, 128);
  return std::clamp<std::size_t>(cores * 2, 8, 64);
}

std::size_t stream_threads(const Settings& settings) { return std::max<std::size_t>(2, worker_threads(settings) / 2); }

std::size_t loop_threads(const Settings& settings) {
  const std::size_t cores = usable_cpus();
  // On SQLite a loop runs reads that may wait on the file, so another loop
  // goes on meanwhile. On PostgreSQL a loop waits on nothing; a second one
  // on the same CPU would only halve the token lookups sent together.
  const std::size_t floor = store_waits_on_network(settings) ? 1 : 2;
  return std::clamp<std::size_t>(std::min(cores, worker_threads(settings)), floor, 16);
}

std::size_t store_users(const Settings& settings) {
  return loop_threads(settings) + worker_threads(settings) + stream_threads(settings);
}

Server::Server(const Settings& settings, std::vector<Route> routes)
    : settings_(settings),
      static_files_(settings.web_dir),
      handlers_(worker_threads(settings)),
      streams_(stream_threads(settings)),
      listener_(*this, limits_for(settings), loop_threads(settings)) {
  routes_.reserve(routes.size());
  for (auto& r : routes) {
    std::regex pattern(r.pattern);
    std::string prefix = literal_prefix(r.pattern);
    routes_.push_back({std::move(r), std::move(pattern), std::move(prefix)});
  }
}

Server::~Server() = default;

bool Server::origin_allowed(const std::string& origin) const {
  return !origin.empty() && std::find(settings_.allowed_origins.begin(), settings_.allowed_origins.end(), origin) !=
                                settings_.allowed_origins.end();
}

// False when the request is answered already.
bool Server::before_routing(Req& req, Res& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  if (is_api(req.path)) res.set_header("Cache-Control", "no-store");

  const std::string origin = req.header("Origin");
  if (origin_allowed(origin)) {
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
  }
  // Refused before anything reads the body; the connection ends with the
  // answer, so the unread bytes are never taken for a request.
  if (const auto fault = framing_fault(req)) {
    res.close_connection = true;
    send_error(res, 400, *fault, "invalid_request");
    return false;
  }
  if (compressed(req)) {
    res.close_connection = true;
    send_error(res, 415, "Compressed request bodies are not accepted", "unsupported_media_type");
    return false;
  }
  // Which of two tokens would be the caller's is not ours to guess.
  if (req.header_count("Authorization") > 1) {
    send_error(res, 400, "The request has more than one Authorization header", "invalid_request");
    return false;
  }

  if (req.method == "OPTIONS") {
    if (origin_allowed(origin)) {
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
    }
    res.status = 204;
    return false;
  }

  // Routes without a body of their own take none of any size.
  const bool bodiless = req.method == "GET" || req.method == "HEAD" || req.method == "DELETE";
  if (bodiless && declared_length(req).value_or(0) > settings_.max_json_bytes) {
    res.close_connection = true;
    refuse_too_large(res);
    return false;
  }
  return true;
}

const Server::CompiledRoute* Server::find_route(const std::string& method, Req& req) const {
  for (const auto& r : routes_) {
    if (r.route.method != method || req.path.compare(0, r.prefix.size(), r.prefix) != 0) continue;
    if (std::regex_match(req.path, req.matches, r.pattern)) return &r;
  }
  return nullptr;
}

Plan Server::plan(Req& req, Res& res) {
  if (!before_routing(req, res)) return {};
  const std::string method = req.method == "HEAD" ? "GET" : req.method;
  if (!known_method(method)) {
    send_error(res, 400, default_message(400));
    return {};
  }
  const CompiledRoute* route = find_route(method, req);
  const std::size_t json_limit = settings_.max_json_bytes;
  if (!route) {
    if (method != "GET") {
      send_error(res, 404, default_message(404));
      return {};
    }
    return {Plan::Body::collect, json_limit, &handlers_, [this](Req& rq, Res& rs, const Body&) {
              run_guarded(rq, rs, [&] { static_files_.serve(rq, rs); });
              if (!is_api(rq.path)) compress_for(rq, rs);
              fill_error_body(rs);
            }};
  }

  const bool takes_body = method == "POST" || method == "PUT" || method == "PATCH";
  // Only the routes made for a form take one.
  if (takes_body && req.is_multipart_form_data() && !route->route.takes_form) {
    send_error(res, 415, "This address does not take a form upload", "unsupported_media_type");
    return {};
  }
  if (route->route.streaming) {
    if (declared_length(req).value_or(0) > settings_.max_upload_bytes) {
      refuse_too_large(res);
      return {};
    }
    return {Plan::Body::stream, 0, &streams_, [fn = route->route.streaming](Req& rq, Res& rs, const Body& reader) {
              run_guarded(rq, rs, [&] { fn(rq, rs, reader); });
              fill_error_body(rs);
            }};
  }
  if (declared_length(req).value_or(0) > json_limit) {
    refuse_too_large(res);
    return {};
  }
  // Every other route reads its body as JSON, and only when it says so.
  if (method != "GET" && has_body(req) && !is_json(req)) {
    send_error(res, 415, "This address takes a JSON body (application/json)", "unsupported_media_type");
    return {};
  }
  // A read of the API on SQLite is a few indexed queries: handing it to a
  // worker and back costs more than running it, and on a busy machine much
  // more. What writes (and waits for the disk), hashes a password or waits
  // on another server (PostgreSQL, an identity provider) goes to a worker so
  // that it never holds up the loop's other connections.
  const bool on_loop = method == "GET" && !route->route.waits_on_network && !store_waits_on_network(settings_);
  WorkerPool* pool = on_loop ? nullptr : &handlers_;
  Plan planned{Plan::Body::collect, json_limit, pool, [fn = route->route.handler](Req& rq, Res& rs, const Body&) {
                 run_guarded(rq, rs, [&] { fn(rq, rs); });
                 fill_error_body(rs);
               }};
  // On SQLite the whole read runs on the loop already.
  if (store_waits_on_network(settings_)) planned.first = route->route.loop_first;
  return planned;
}

void Server::refuse(Refusal why, Res& res) {
  if (!res.has_header("X-Content-Type-Options")) res.set_header("X-Content-Type-Options", "nosniff");
  switch (why) {
    case Refusal::head_too_large: return send_error(res, 431, "The request headers are too large", "headers_too_large");
    case Refusal::too_many_fields:
      return send_error(res, 431, "The request has too many header fields", "headers_too_large");
    case Refusal::head_too_slow:
      return send_error(res, 408, "The request headers arrived too slowly", "request_timeout");
    case Refusal::bad_framing:
      return send_error(res, 400, "The request's length is not one number, or comes beside a transfer coding",
                        "invalid_request");
    case Refusal::malformed: return send_error(res, 400, "The request is malformed", "invalid_request");
    case Refusal::target_too_long: return send_error(res, 414, default_message(414), "uri_too_long");
    case Refusal::body_too_large: return refuse_too_large(res);
    case Refusal::body_too_slow: return send_error(res, 408, "The request body arrived too slowly", "request_timeout");
    case Refusal::internal: return send_error(res, 500, "Internal server error", "internal");
  }
}

void Server::finished(const Req& req, const Res& res, std::chrono::steady_clock::duration took) {
  if (!settings_.log_requests) return;
  char line[600];
  const std::string path = req.path.size() > 400 ? req.path.substr(0, 400) + "..." : req.path;
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  const int n = std::snprintf(line, sizeof line, "%s %s %d %.1fms\n", req.method.empty() ? "-" : req.method.c_str(),
                              path.empty() ? "-" : path.c_str(), res.status, ms);
  if (n <= 0) return;
  // One write per line, straight to the descriptor: a line stays whole, and
  // the loop threads do not queue on the stdio lock of stderr for it.
  const auto size = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1);
  for (std::size_t done = 0; done < size;) {
    const ssize_t wrote = ::write(STDERR_FILENO, line + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // a log that cannot take the line does not hold up the answer
    done += static_cast<std::size_t>(wrote);
  }
}

int Server::bind() { return listener_.bind(settings_.host, settings_.port); }

void Server::run() { listener_.run(); }

void Server::stop() { listener_.stop(); }

}  // namespace cbn::svc::http
