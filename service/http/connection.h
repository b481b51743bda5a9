#pragma once
// One client connection on the event loop. It reads each request head
// within its size, field-count and time limits, reads or streams the body,
// hands the request to a worker and writes the answer, then waits for the
// next request without holding a thread: a slow or idle client costs a
// socket and a buffer, never a worker.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/message.h"
#include "http/request_parser.h"
#include "http/worker_pool.h"

namespace cbn::svc::http {

struct ConnectionLimits {
  std::size_t max_head_bytes = 64 * 1024;  // request line and header fields together
  std::size_t max_fields = 100;
  std::size_t max_target_bytes = 8192;
  std::chrono::seconds head_deadline{20};  // from the first byte of a request to its blank line
  std::chrono::seconds keep_alive_idle{30};
  std::chrono::seconds body_idle{30};   // a body that sends nothing for this long is given up
  std::chrono::seconds write_idle{30};  // an answer the client takes nothing of for this long is dropped
  // Peers whose X-Real-IP header names the client (a load balancer in front).
  std::vector<std::string> trusted_proxies;
};

// Requests the connection answers itself; the handler words the answer.
enum class Refusal {
  head_too_large,
  too_many_fields,
  head_too_slow,
  bad_framing,  // lengths that differ or are not numbers, or a length beside a transfer coding
  malformed,
  target_too_long,
  body_too_large,
  body_too_slow,
  internal,  // the work failed in a way the handler did not answer
};

// Runs on a worker. The reader streams the body (for Plan::Body::stream);
// otherwise the body, if any, is in req.body already.
using Work = std::function<void(Req&, Res&, const Body&)>;
// A step on the loop before the work, which must not block: it calls done
// on the loop once, with true when it put the whole answer in the response
// itself, false to have the work run as planned.
using FirstStep =
    std::function<void(Req&, Res&, const boost::asio::any_io_executor& loop, std::function<void(bool answered)> done)>;

// What becomes of a request once its head is read.
struct Plan {
  enum class Body {
    unread,   // the answer is in the response already
    collect,  // read it whole (at most collect_limit bytes), then run the work
    stream,   // run the work at once; it reads the body as it arrives
  };
  Body body = Body::unread;
  std::size_t collect_limit = 0;
  // Where the work runs; without one, on the loop thread that read the
  // request (the loop's threads are bounded and a waiting connection holds
  // none). A streamed body needs a pool: its work waits for the loop.
  WorkerPool* pool = nullptr;
  Work work;
  // For a collected body, tried before the work (see FirstStep).
  FirstStep first = nullptr;
};

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // On the event loop once a head is read; must not block.
  virtual Plan plan(Req& req, Res& res) = 0;
  virtual void refuse(Refusal why, Res& res) = 0;
  // After the answer went out (or the client went away), for the log.
  virtual void finished(const Req& req, const Res& res, std::chrono::steady_clock::duration took) = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Ended = std::function<void(Connection*)>;
  Connection(boost::asio::ip::tcp::socket socket, RequestHandler& handler, const ConnectionLimits& limits, Ended ended);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Each of these may be called from any thread.
  void start();
  // Closes now when between requests, else after the answer in progress.
  void stop_when_idle();
  void abort();

 private:
  using Clock = std::chrono::steady_clock;
  using error_code = boost::system::error_code;
  using Done = std::function<void(error_code)>;
  struct Exchange;
  struct Piece;

  void wait_for_request();
  void begin_head();
  void parse_head();
  void on_head();
  void collect_body();
  void collect_more();
  void run_work();
  void next_piece(std::function<void(Piece)> deliver);
  error_code feed_body();
  void send_continue(std::function<void()> then);
  void refuse(Refusal why);
  void answer();
  void write_streamed();
  void finish_exchange();
  void drain_body();
  void linger();
  void linger_step(Clock::time_point until);
  void close();

  void read_some(Clock::time_point deadline, Done done);
  void write(std::vector<boost::asio::const_buffer> buffers, Done done);
  void arm(Clock::time_point deadline);
  void disarm();
  Body body_reader();

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  std::uint64_t timer_generation_ = 0;
  bool timed_out_ = false;
  boost::beast::flat_buffer buffer_;
  RequestHandler& handler_;
  const ConnectionLimits& limits_;
  Ended ended_;
  std::unique_ptr<Exchange> ex_;
  bool idle_ = false;  // waiting for the next request's first byte
  bool stopping_ = false;
  bool closed_ = false;
  std::size_t lingered_ = 0;
  std::string remote_addr_;
};

}  // namespace cbn::svc::http
