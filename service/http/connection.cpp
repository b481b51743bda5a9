#include "http/connection.h"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>
#include <cstdio>
#include <future>
#include <limits>
#include <string_view>

#include "http/responses.h"

namespace cbn::svc::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// Answers up to this size are produced whole when the work is done; longer
// ones piece by piece as the client takes them.
constexpr std::size_t kWholeAnswer = 256 * 1024;
// What a long answer holds in memory while a piece is written.
constexpr std::size_t kPiece = 64 * 1024;
// A body left unread after its answer is read and dropped up to this size,
// keeping the connection; a longer one (or one of unknown length) ends it.
constexpr std::uint64_t kDrainLimit = 1024 * 1024;
// After an answer to a request whose bytes were not all read, closing at
// once would reset the connection and could destroy the answer before the
// client reads it: stop sending, then drop what still arrives, a bounded
// amount for a bounded time.
constexpr std::size_t kLingerBytes = 1024 * 1024;
constexpr std::chrono::seconds kLingerTime{1};

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool refusal_closes(Refusal why) {
  switch (why) {
    case Refusal::body_too_large:
    case Refusal::internal: return false;
    default: return true;
  }
}

// Turns a provider-made answer that is small enough into a plain body.
// False when the provider failed.
bool produce_whole(Res& res) {
  if (!res.provider || res.provided_length > kWholeAnswer) return true;
  std::string body(static_cast<std::size_t>(res.provided_length), '\0');
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t n = res.provider(at, body.data() + at, body.size() - at);
    if (n == 0) return false;
    at += std::min(n, body.size() - at);
  }
  res.body = std::move(body);
  res.provider = nullptr;
  return true;
}

bool has_length(int status) { return status >= 200 && status != 204 && status != 304; }

}  // namespace

struct Connection::Exchange {
  Req req;
  Res res;
  std::optional<RequestParser> parser;
  Plan plan;
  Clock::time_point started;
  Clock::time_point head_deadline;
  std::size_t head_bytes = 0;
  std::string pending;  // body bytes read but not yet handed to the work
  bool expects_continue = false;
  bool continue_sent = false;
  bool body_failed = false;  // the body ended early, stalled or was malformed
  bool close = false;
  bool finished = false;
  std::string head;
  std::string piece;       // of a streamed answer, while it is written
  std::uint64_t sent = 0;  // body bytes of a streamed answer written so far
};

struct Connection::Piece {
  std::string bytes;
  bool end = false;
  bool failed = false;
  static Piece failure() {
    Piece p;
    p.failed = true;
    return p;
  }
};

Connection::Connection(tcp::socket socket, RequestHandler& handler, const ConnectionLimits& limits, Ended ended)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      buffer_(limits.max_head_bytes + kReadSize),
      handler_(handler),
      limits_(limits),
      ended_(std::move(ended)) {
  error_code ec;
  socket_.set_option(tcp::no_delay(true), ec);
  const auto remote = socket_.remote_endpoint(ec);
  if (!ec) remote_addr_ = remote.address().to_string();
}

Connection::~Connection() {
  if (ended_) ended_(this);
}

void Connection::start() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->wait_for_request(); });
}

void Connection::stop_when_idle() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    self->stopping_ = true;
    if (self->idle_) self->close();
  });
}

void Connection::abort() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
}

// ---- requests ----

void Connection::wait_for_request() {
  ex_.reset();
  if (closed_) return;
  if (stopping_) return close();
  if (buffer_.size() > 0) return begin_head();
  idle_ = true;
  read_some(Clock::now() + limits_.keep_alive_idle, [this, self = shared_from_this()](error_code ec) {
    idle_ = false;
    if (ec) return close();
    begin_head();
  });
}

void Connection::begin_head() {
  ex_ = std::make_unique<Exchange>();
  ex_->started = Clock::now();
  ex_->head_deadline = ex_->started + limits_.head_deadline;
  ex_->parser.emplace(ex_->req, limits_.max_head_bytes, limits_.max_fields);
  parse_head();
}

void Connection::parse_head() {
  error_code ec = bhttp::error::need_more;
  if (buffer_.size() > 0) {
    ec = {};
    const std::size_t n = ex_->parser->put(buffer_.data(), ec);
    buffer_.consume(n);
    // Beast takes complete lines as they come and applies its own limit to
    // what is buffered only, so the block's total is counted here.
    ex_->head_bytes += n;
  }
  if (ec == bhttp::error::need_more) {
    if (ex_->head_bytes + buffer_.size() > limits_.max_head_bytes) return refuse(Refusal::head_too_large);
    read_some(ex_->head_deadline, [this, self = shared_from_this()](error_code read_ec) {
      if (read_ec == asio::error::timed_out) return refuse(Refusal::head_too_slow);
      if (read_ec) return close();
      parse_head();
    });
    return;
  }
  if (ec == bhttp::error::header_limit || (!ec && ex_->head_bytes > limits_.max_head_bytes)) {
    return refuse(ex_->parser->too_many_fields() ? Refusal::too_many_fields : Refusal::head_too_large);
  }
  if (ec == bhttp::error::bad_content_length || ec == bhttp::error::bad_transfer_encoding) {
    return refuse(Refusal::bad_framing);
  }
  if (ec) return refuse(Refusal::malformed);
  if (!ex_->parser->is_header_done()) return parse_head();
  on_head();
}

void Connection::on_head() {
  Req& req = ex_->req;
  if (req.target.size() > limits_.max_target_bytes) return refuse(Refusal::target_too_long);
  parse_target(req);
  req.remote_addr = remote_addr_;
  if (std::find(limits_.trusted_proxies.begin(), limits_.trusted_proxies.end(), remote_addr_) !=
      limits_.trusted_proxies.end()) {
    if (auto real = req.header("X-Real-IP"); !real.empty()) req.remote_addr = real;
  } else {
    // What a proxy would say about the client counts only from one we trust.
    for (const char* forwarded :
         {"X-Real-IP", "X-Forwarded-Proto", "X-Forwarded-Host", "X-Forwarded-For", "Forwarded"}) {
      req.headers.erase(forwarded);
    }
  }
  ex_->started = Clock::now();
  ex_->expects_continue = iequals(req.header("Expect"), "100-continue");

  ex_->plan = handler_.plan(req, ex_->res);
  switch (ex_->plan.body) {
    case Plan::Body::unread: return answer();
    case Plan::Body::collect: return collect_body();
    case Plan::Body::stream: return run_work();
  }
}

// ---- bodies ----

Connection::error_code Connection::feed_body() {
  RequestParser& parser = *ex_->parser;
  while (buffer_.size() > 0 && !parser.is_done()) {
    error_code ec;
    const std::size_t n = parser.put(buffer_.data(), ec);
    buffer_.consume(n);
    if (ec == bhttp::error::need_more) {
      // A chunk header longer than the whole buffer.
      if (buffer_.size() >= buffer_.max_size()) return bhttp::error::bad_chunk;
      return {};
    }
    if (ec) return ec;
    if (n == 0) break;
  }
  return {};
}

void Connection::send_continue(std::function<void()> then) {
  if (!ex_->expects_continue || ex_->continue_sent) return then();
  ex_->continue_sent = true;
  static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  write({asio::buffer(kContinue)}, [this, then = std::move(then)](error_code ec) {
    if (ec) close();
    then();
  });
}

void Connection::collect_body() {
  RequestParser& parser = *ex_->parser;
  if (parser.is_done()) return run_work();
  const auto declared = parser.content_length();
  if (declared && *declared > ex_->plan.collect_limit) return refuse(Refusal::body_too_large);
  parser.body_into(&ex_->req.body);
  send_continue([this, self = shared_from_this()] { collect_more(); });
}

void Connection::collect_more() {
  if (closed_) return;
  if (feed_body()) {
    ex_->body_failed = true;
    return refuse(Refusal::malformed);
  }
  // A body of unknown length that goes past the limit.
  if (ex_->req.body.size() > ex_->plan.collect_limit) {
    ex_->req.body.clear();
    ex_->parser->body_into(nullptr);
    return refuse(Refusal::body_too_large);
  }
  if (ex_->parser->is_done()) return run_work();
  read_some(Clock::now() + limits_.body_idle, [this, self = shared_from_this()](error_code ec) {
    if (ec == asio::error::timed_out) {
      ex_->body_failed = true;
      return refuse(Refusal::body_too_slow);
    }
    if (ec) return close();
    collect_more();
  });
}

void Connection::next_piece(std::function<void(Piece)> deliver) {
  if (closed_ || ex_->body_failed) return deliver(Piece::failure());
  send_continue([this, self = shared_from_this(), deliver = std::move(deliver)]() mutable {
    if (closed_) return deliver(Piece::failure());
    if (feed_body()) {
      ex_->body_failed = true;
      return deliver(Piece::failure());
    }
    const bool end = ex_->parser->is_done();
    if (end || !ex_->pending.empty()) {
      Piece piece{std::move(ex_->pending), end, false};
      ex_->pending.clear();
      return deliver(std::move(piece));
    }
    read_some(Clock::now() + limits_.body_idle, [this, self, deliver = std::move(deliver)](error_code ec) mutable {
      if (ec) {
        ex_->body_failed = true;
        return deliver(Piece::failure());
      }
      next_piece(std::move(deliver));
    });
  });
}

// The streamed body as handlers read it, on a worker: each piece is asked
// of the event loop, which reads it without a thread waiting on the socket.
Body Connection::body_reader() {
  return [self = shared_from_this()](const BodyReceiver& receive) {
    for (;;) {
      std::promise<Piece> promise;
      auto future = promise.get_future();
      asio::post(self->socket_.get_executor(), [self, &promise] {
        self->next_piece([&promise](Piece piece) { promise.set_value(std::move(piece)); });
      });
      Piece piece = future.get();
      if (piece.failed) return false;
      if (!piece.bytes.empty()) receive(piece.bytes);
      if (piece.end) return true;
    }
  };
}

// ---- work ----

void Connection::run_work() {
  const bool streamed = ex_->plan.body == Plan::Body::stream;
  if (!streamed && ex_->plan.first) {
    auto first = std::move(ex_->plan.first);
    ex_->plan.first = nullptr;
    first(ex_->req, ex_->res, socket_.get_executor(), [this, self = shared_from_this()](bool answered) {
      if (!answered) return run_work();
      if (ex_->req.method != "HEAD" && !produce_whole(ex_->res)) {
        ex_->res = Res();
        handler_.refuse(Refusal::internal, ex_->res);
      }
      answer();
    });
    return;
  }
  if (streamed) ex_->parser->body_into(&ex_->pending);
  Body reader = streamed ? body_reader() : Body([](const BodyReceiver&) { return true; });
  Exchange* ex = ex_.get();
  auto job = [this, self = shared_from_this(), ex, reader = std::move(reader)] {
    try {
      ex->plan.work(ex->req, ex->res, reader);
      if (ex->req.method != "HEAD" && !produce_whole(ex->res)) {
        ex->res = Res();
        handler_.refuse(Refusal::internal, ex->res);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s %s: %s\n", ex->req.method.c_str(), ex->req.path.c_str(), e.what());
      ex->res = Res();
      handler_.refuse(Refusal::internal, ex->res);
    }
  };
  if (!ex->plan.pool) {
    // On the loop thread that read the request: no hand-over to another
    // thread and back, which on a busy machine costs more than the work.
    job();
    return answer();
  }
  ex->plan.pool->post([this, self = shared_from_this(), job = std::move(job)] {
    job();
    asio::post(socket_.get_executor(), [this, self] { answer(); });
  });
}

// ---- answers ----

void Connection::refuse(Refusal why) {
  if (refusal_closes(why)) ex_->close = true;
  handler_.refuse(why, ex_->res);
  answer();
}

void Connection::answer() {
  if (closed_) return finish_exchange();
  Exchange& ex = *ex_;
  Req& req = ex.req;
  Res& res = ex.res;
  if (res.status == -1) res.status = 200;
  RequestParser& parser = *ex.parser;

  bool closing = ex.close || res.close_connection || stopping_ || !parser.is_header_done() || !parser.keep_alive() ||
                 iequals(req.header("Connection"), "close");
  if (!closing && !parser.is_done()) {
    // The client may hold its body back until it sees "100 Continue".
    const bool held_back = ex.expects_continue && !ex.continue_sent;
    const auto left = parser.content_length_remaining();
    closing = ex.body_failed || held_back || parser.chunked() || !left || *left > kDrainLimit;
  }
  ex.close = closing;

  const bool head_only = req.method == "HEAD";
  const std::uint64_t length = res.content_length();

  std::string& head = ex.head;
  const auto reason = bhttp::obsolete_reason(static_cast<bhttp::status>(res.status));
  head.reserve(256);
  head += "HTTP/1.1 ";
  head += std::to_string(res.status);
  head += ' ';
  head.append(reason.data(), reason.size());
  head += "\r\n";
  for (const auto& [name, value] : res.headers) {
    if (iequals(name, "Content-Length") || iequals(name, "Transfer-Encoding") || iequals(name, "Connection")) continue;
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  if (has_length(res.status)) head += "Content-Length: " + std::to_string(length) + "\r\n";
  if (closing) {
    head += "Connection: close\r\n";
  } else if (req.version == 10) {
    head += "Connection: keep-alive\r\n";
  }
  head += "\r\n";

  std::vector<asio::const_buffer> buffers{asio::buffer(head)};
  const bool with_body = !head_only && has_length(res.status);
  // A provided body follows piece by piece once the head is written.
  const bool streams = with_body && res.provider && length > 0;
  if (with_body && !res.provider && res.shared_body) {
    buffers.push_back(asio::buffer(*res.shared_body));  // the response holds the string until the write ends
  } else if (with_body && !res.provider && !res.body.empty()) {
    buffers.push_back(asio::buffer(res.body));
  }
  write(std::move(buffers), [this, self = shared_from_this(), streams](error_code ec) {
    if (ec) {
      close();
      return finish_exchange();
    }
    if (streams) return write_streamed();
    finish_exchange();
  });
}

// Each piece is read once the previous one is sent; a slow reader holds no
// thread between pieces.
void Connection::write_streamed() {
  Exchange& ex = *ex_;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, ex.res.provided_length - ex.sent));
  ex.piece.resize(want);
  std::size_t n = 0;
  try {
    n = std::min(ex.res.provider(ex.sent, ex.piece.data(), want), want);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s %s: %s\n", ex.req.method.c_str(), ex.req.path.c_str(), e.what());
  }
  ex.piece.resize(n);
  if (closed_ || n == 0) {
    // The answer is cut short: the client sees the connection end before its length.
    close();
    return finish_exchange();
  }
  ex.sent += n;
  const bool last = ex.sent >= ex.res.provided_length;
  write({asio::buffer(ex.piece)}, [this, self = shared_from_this(), last](error_code ec) {
    if (ec) {
      close();
      return finish_exchange();
    }
    if (!last) return write_streamed();
    finish_exchange();
  });
}

void Connection::finish_exchange() {
  if (!ex_ || ex_->finished) return;
  ex_->finished = true;
  handler_.finished(ex_->req, ex_->res, Clock::now() - ex_->started);
  if (closed_) return;
  if (ex_->close) return linger();
  if (!ex_->parser->is_done()) return drain_body();
  wait_for_request();
}

void Connection::drain_body() {
  ex_->parser->body_into(nullptr);
  if (feed_body()) return close();
  if (ex_->parser->is_done()) return wait_for_request();
  read_some(Clock::now() + limits_.body_idle, [this, self = shared_from_this()](error_code ec) {
    if (ec) return close();
    drain_body();
  });
}

void Connection::linger() {
  error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return close();
  lingered_ = 0;
  linger_step(Clock::now() + kLingerTime);
}

void Connection::linger_step(Clock::time_point until) {
  lingered_ += buffer_.size();
  buffer_.consume(buffer_.size());
  if (lingered_ > kLingerBytes) return close();
  read_some(until, [this, self = shared_from_this(), until](error_code ec) {
    if (ec) return close();
    linger_step(until);
  });
}

void Connection::close() {
  if (closed_) return;
  closed_ = true;
  idle_ = false;
  disarm();
  error_code ec;
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
}

// ---- socket operations with deadlines ----

void Connection::read_some(Clock::time_point deadline, Done done) {
  if (closed_ || buffer_.size() >= buffer_.max_size()) {
    asio::post(socket_.get_executor(), [done = std::move(done)] { done(asio::error::not_connected); });
    return;
  }
  arm(deadline);
  const std::size_t room = std::min(kReadSize, buffer_.max_size() - buffer_.size());
  socket_.async_read_some(buffer_.prepare(room),
                          [this, self = shared_from_this(), done = std::move(done)](error_code ec, std::size_t n) {
                            const bool timed_out = timed_out_;
                            disarm();
                            buffer_.commit(n);
                            if (ec && timed_out) ec = asio::error::timed_out;
                            done(ec);
                          });
}

void Connection::write(std::vector<asio::const_buffer> buffers, Done done) {
  if (closed_) {
    asio::post(socket_.get_executor(), [done = std::move(done)] { done(asio::error::not_connected); });
    return;
  }
  arm(Clock::now() + limits_.write_idle);
  asio::async_write(socket_, buffers,
                    [this, self = shared_from_this(), done = std::move(done)](error_code ec, std::size_t) {
                      const bool timed_out = timed_out_;
                      disarm();
                      if (ec && timed_out) ec = asio::error::timed_out;
                      done(ec);
                    });
}

void Connection::arm(Clock::time_point deadline) {
  const std::uint64_t generation = ++timer_generation_;
  timed_out_ = false;
  timer_.expires_at(deadline);
  timer_.async_wait([this, self = shared_from_this(), generation](error_code ec) {
    if (ec || generation != timer_generation_) return;
    timed_out_ = true;
    error_code ignored;
    socket_.cancel(ignored);
  });
}

void Connection::disarm() {
  ++timer_generation_;
  timed_out_ = false;
  timer_.cancel();
}

}  // namespace cbn::svc::http
