#include "http/server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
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
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t_request_start).count();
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
    case 431: return "The request headers are too large";
    default: return status >= 500 ? "Internal server error" : "Request failed";
  }
}

void run_guarded(const httplib::Request& req, httplib::Response& res, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const DomainError& e) {
    send_domain_error(res, e);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    send_error(res, 500, "Internal server error", "internal");
  }
}

// Content-Length when the request has one.
std::optional<std::uint64_t> declared_length(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  try {
    return std::stoull(req.get_header_value("Content-Length"));
  } catch (...) {
    return std::nullopt;
  }
}

// Why a request's body cannot be read safely, or nothing. Two differing
// lengths, or a length beside a transfer coding, would let a proxy in front
// of us and httplib disagree on where the body ends.
std::optional<std::string> framing_fault(const httplib::Request& req) {
  const std::size_t lengths = req.get_header_value_count("Content-Length");
  for (std::size_t i = 0; i < lengths; ++i) {
    const std::string v = req.get_header_value("Content-Length", i);
    if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos) {
      return "The Content-Length header is not a number";
    }
    if (v != req.get_header_value("Content-Length")) return "The request has differing Content-Length headers";
  }
  const std::size_t codings = req.get_header_value_count("Transfer-Encoding");
  if (codings > 0) {
    if (lengths > 0) return "The request has both Content-Length and Transfer-Encoding";
    std::string te = req.get_header_value("Transfer-Encoding");
    std::transform(te.begin(), te.end(), te.begin(), [](unsigned char c) { return std::tolower(c); });
    if (codings > 1 || te != "chunked") return "Only the chunked transfer coding is accepted";
  }
  return std::nullopt;
}

// The web app never compresses what it sends; httplib would inflate a body
// and take a cut-short stream for a shorter one.
bool compressed(const httplib::Request& req) {
  for (std::size_t i = 0; i < req.get_header_value_count("Content-Encoding"); ++i) {
    std::string v = req.get_header_value("Content-Encoding", i);
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!v.empty() && v != "identity") return true;
  }
  return false;
}

// Reads and drops a body (httplib itself skips one beyond its own limit).
void discard(const httplib::Request& req, const httplib::ContentReader& reader) {
  if (req.is_multipart_form_data()) {
    reader([](const httplib::MultipartFormData&) { return true; }, [](const char*, std::size_t) { return true; });
  } else {
    reader([](const char*, std::size_t) { return true; });
  }
}

// No route of ours takes a form; reading one as plain bytes is not possible.
bool refuse_form(const httplib::Request& req, const httplib::ContentReader& reader, httplib::Response& res) {
  if (!req.is_multipart_form_data()) return false;
  discard(req, reader);
  send_error(res, 415, "This address does not take a form upload", "unsupported_media_type");
  return true;
}

void refuse_too_large(httplib::Response& res) { send_error(res, 413, "The request body is too large", "too_large"); }

// A body that was never read must still be consumed: httplib would take
// its bytes for the next request on the connection.
class TrackedBody {
 public:
  TrackedBody(const httplib::Request& req, const httplib::ContentReader& reader) : req_(req), reader_(reader) {}
  httplib::ContentReader reader() {
    return httplib::ContentReader(
        [this](httplib::ContentReceiver receiver) {
          used_ = true;
          return reader_(std::move(receiver));
        },
        [this](httplib::MultipartContentHeader header, httplib::ContentReceiver receiver) {
          used_ = true;
          return reader_(std::move(header), std::move(receiver));
        });
  }
  void drain() {
    if (!used_) discard(req_, reader_);
  }

 private:
  const httplib::Request& req_;
  const httplib::ContentReader& reader_;
  bool used_ = false;
};

}  // namespace

std::size_t worker_threads(const Settings& settings) {
  if (settings.threads > 0) return settings.threads;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // A keep-alive connection holds its worker; leave room for browsers' idle ones.
  return std::clamp<std::size_t>(cores * 4, 16, 128);
}

Server::Server(const Settings& settings, std::vector<Route> routes)
    : settings_(settings),
      server_(HeadLimits{.max_bytes = 64 * 1024, .max_fields = 100, .deadline = settings.head_deadline}),
      static_files_(settings.web_dir) {
  const std::size_t threads = worker_threads(settings_);
  server_.new_task_queue = [threads] {
    return new httplib::ThreadPool(threads);
  };
  server_.set_keep_alive_max_count(1000);
  // An idle keep-alive connection holds its worker, and stopping waits for
  // it; two seconds keeps both short.
  server_.set_keep_alive_timeout(2);
  server_.set_tcp_nodelay(true);
  // Our own limits come first; httplib's, a little higher, only ends the
  // reading of a body that goes on after we refused it.
  server_.set_payload_max_length(static_cast<std::size_t>(settings_.max_upload_bytes) + settings_.max_json_bytes +
                                 64 * 1024);
  server_.set_read_timeout(30);
  server_.set_write_timeout(30);

  for (auto& r : routes) {
    if (r.method == "GET" || r.method == "DELETE") {
      auto h = [fn = r.handler](const httplib::Request& req, httplib::Response& res) {
        run_guarded(req, res, [&] { fn(req, res); });
      };
      if (r.method == "GET") server_.Get(r.pattern, h);
      if (r.method == "DELETE") server_.Delete(r.pattern, h);
      continue;
    }
    // Every body is read by us: uploads stream to storage, JSON bodies are
    // collected up to their limit and the excess dropped.
    httplib::Server::HandlerWithContentReader h;
    if (r.streaming) {
      const std::uint64_t limit = settings_.max_upload_bytes;
      h = [fn = r.streaming, limit](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        if (refuse_form(req, reader, res)) return;
        if (declared_length(req).value_or(0) > limit) {
          discard(req, reader);
          return refuse_too_large(res);
        }
        TrackedBody body(req, reader);
        run_guarded(req, res, [&] { fn(req, res, body.reader()); });
        body.drain();
      };
    } else {
      const std::size_t limit = settings_.max_json_bytes;
      h = [fn = r.handler, limit](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        if (refuse_form(req, reader, res)) return;
        if (declared_length(req).value_or(0) > limit) {
          discard(req, reader);
          return refuse_too_large(res);
        }
        std::string collected;
        bool too_large = false;
        const bool complete = reader([&](const char* data, std::size_t n) {
          if (too_large || collected.size() + n > limit) {
            too_large = true;
          } else {
            collected.append(data, n);
          }
          return true;
        });
        if (too_large) return refuse_too_large(res);
        if (!complete) return send_error(res, 400, "The request body was cut short", "invalid_request");
        // The request object is httplib's own, made for this call; the body
        // goes where handlers read it.
        const_cast<httplib::Request&>(req).body = std::move(collected);
        run_guarded(req, res, [&] { fn(req, res); });
      };
    }
    if (r.method == "POST") server_.Post(r.pattern, h);
    if (r.method == "PUT") server_.Put(r.pattern, h);
    if (r.method == "PATCH") server_.Patch(r.pattern, h);
  }
  server_.Get("/.*", [this](const httplib::Request& req, httplib::Response& res) {
    run_guarded(req, res, [&] { static_files_.serve(req, res); });
  });

  server_.set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return before_routing(req, res); });
  server_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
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
  return !origin.empty() && std::find(settings_.allowed_origins.begin(), settings_.allowed_origins.end(), origin) !=
                                settings_.allowed_origins.end();
}

httplib::Server::HandlerResponse Server::before_routing(const httplib::Request& req, httplib::Response& res) {
  t_request_start = Clock::now();
  res.set_header("X-Content-Type-Options", "nosniff");
  const bool api = req.path == "/api" || req.path.rfind("/api/", 0) == 0;
  if (api) res.set_header("Cache-Control", "no-store");

  // httplib compresses on the fly, and its Brotli runs at the slowest level
  // (half a second for a 270 KB script). API answers are mostly Base64 of
  // ciphertext and gain little, so they go plain; the web app's files may
  // use gzip.
  {
    auto& headers = const_cast<httplib::Request&>(req).headers;
    const bool gzip_ok = !api && req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
    headers.erase("Accept-Encoding");
    if (gzip_ok) headers.emplace("Accept-Encoding", "gzip");
  }

  const std::string origin = req.get_header_value("Origin");
  if (origin_allowed(origin)) {
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
  }
  // Refused before anything reads the body; the connection ends with the
  // answer, so the unread bytes are never taken for a request.
  if (const auto fault = framing_fault(req)) {
    close_after_response(req);
    send_error(res, 400, *fault, "invalid_request");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (compressed(req)) {
    close_after_response(req);
    send_error(res, 415, "Compressed request bodies are not accepted", "unsupported_media_type");
    return httplib::Server::HandlerResponse::Handled;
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

  // Routes without a body of their own would have httplib hold one in
  // memory; a large one is refused unread.
  const bool bodiless = req.method == "GET" || req.method == "HEAD" || req.method == "DELETE";
  if (bodiless && declared_length(req).value_or(0) > settings_.max_json_bytes) {
    close_after_response(req);
    refuse_too_large(res);
    return httplib::Server::HandlerResponse::Handled;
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
