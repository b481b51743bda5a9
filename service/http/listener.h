#pragma once
// The listening socket and the event loops that run every connection: one
// loop per thread, each carrying its share of the connections, so a
// connection's steps always run on one thread in order and never wait for
// a hand-over between threads. Stopping lets each connection finish the
// answer it is writing, closes the idle ones at once and waits for the rest.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/connection.h"

namespace cbn::svc::http {

class Listener {
 public:
  Listener(RequestHandler& handler, ConnectionLimits limits, std::size_t loops);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Answers the bound port (the chosen one for 0), or -1.
  int bind(const std::string& host, int port);
  // Accepts until stop(), then returns once every connection has ended.
  void run();
  void stop();

  // How long in-flight requests may take to finish once stop() is called;
  // after it their connections are closed.
  static constexpr std::chrono::seconds kStopGrace{10};

 private:
  using Guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  void accept();
  void ended(Connection* c);

  RequestHandler& handler_;
  ConnectionLimits limits_;
  std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
  std::vector<Guard> guards_;
  std::vector<std::thread> threads_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer accept_retry_;
  std::size_t next_loop_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_requested_ = false;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> live_;
};

}  // namespace cbn::svc::http
