/*
 * Accepts connections on the first loop, deals them out to all loops in turn, and takes everything
 * down in order when asked to stop. bind() comes first; run() then blocks its caller until another
 * thread calls stop() and the last connection has gone. The mutex guards the stop flag and the
 * table of live connections, and the condition variable tells run() when either changes.
 */
#include "http/listener.h"

#include <boost/asio/post.hpp>
#include <cstdio>

namespace cbn::svc::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(RequestHandler& handler, ConnectionLimits limits, std::size_t loops)
    : handler_(handler),
      limits_(limits),
      loops_([loops] {
        std::vector<std::unique_ptr<asio::io_context>> v;
        // At least one loop, because the acceptor and the retry timer are built on loops_[0].
        for (std::size_t i = 0; i < std::max<std::size_t>(loops, 1); ++i)
          v.push_back(std::make_unique<asio::io_context>(1));
        return v;
      }()),
      acceptor_(*loops_[0]),
      accept_retry_(*loops_[0]) {}

Listener::~Listener() {
  // After a completed run() these lists are empty. Otherwise the loops are stopped without waiting
  // for connections, and the threads joined, since destroying a joinable thread ends the process.
  for (auto& g : guards_) g.reset();
  for (auto& l : loops_) l->stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

int Listener::bind(const std::string& host, int port) {
  boost::system::error_code ec;
  tcp::resolver resolver(*loops_[0]);
  const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
  if (ec) return -1;
  // A host can resolve to several addresses; the first that opens, binds and listens is used.
  for (const auto& entry : endpoints) {
    acceptor_.open(entry.endpoint().protocol(), ec);
    if (ec) continue;
    acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor_.bind(entry.endpoint(), ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) return acceptor_.local_endpoint().port();
    acceptor_.close();
  }
  return -1;
}

void Listener::accept() {
  // Runs on loop 0 alone, so next_loop_ needs no lock. With three loops, connections go to 0, 1,
  // 2, then 0 again.
  asio::io_context& loop = *loops_[next_loop_];
  next_loop_ = (next_loop_ + 1) % loops_.size();
  acceptor_.async_accept(loop, [this](boost::system::error_code ec, tcp::socket socket) {
    // Ends the chain of accepts once the acceptor is closed, also when a retry already queued
    // calls accept() after the close.
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: try again shortly rather than spin.
      accept_retry_.expires_after(std::chrono::milliseconds(50));
      accept_retry_.async_wait([this](boost::system::error_code wait_ec) {
        if (!wait_ec) accept();
      });
      return;
    }
    auto c =
        std::make_shared<Connection>(std::move(socket), handler_, limits_, [this](Connection* gone) { ended(gone); });
    bool refused = false;
    {
      // Flag and table share one lock: a connection is either entered before the stop, and so
      // found by run(), or sees the flag and is never started.
      std::lock_guard lock(mutex_);
      refused = stop_requested_;
      if (!refused) live_.emplace(c.get(), c);
    }
    if (!refused) c->start();
    accept();
  });
}

void Listener::ended(Connection* c) {
  std::lock_guard lock(mutex_);
  live_.erase(c);
  changed_.notify_all();
}

void Listener::run() {
  if (!acceptor_.is_open()) return;
  asio::post(*loops_[0], [this] { accept(); });
  for (auto& l : loops_) {
    // The guard keeps run() on the loop from returning while it has nothing to do, so it is made
    // before the thread starts.
    guards_.push_back(asio::make_work_guard(*l));
    threads_.emplace_back([&loop = *l] { loop.run(); });
  }

  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stop_requested_; });
  lock.unlock();
  // Posted because the acceptor and its timer are used on loop 0's thread.
  asio::post(*loops_[0], [this] {
    boost::system::error_code ec;
    accept_retry_.cancel();
    acceptor_.close(ec);
  });
  // Collects strong references under the lock and calls fn without it, because a connection that
  // ends calls ended(), which takes the same mutex.
  auto each_live = [this](auto fn) {
    std::vector<std::shared_ptr<Connection>> live;
    {
      std::lock_guard live_lock(mutex_);
      for (auto& [raw, weak] : live_) {
        if (auto c = weak.lock()) live.push_back(std::move(c));
      }
    }
    for (auto& c : live) fn(*c);
  };
  each_live([](Connection& c) { c.stop_when_idle(); });
  lock.lock();
  if (!changed_.wait_for(lock, kStopGrace, [this] { return live_.empty(); })) {
    lock.unlock();
    each_live([](Connection& c) { c.abort(); });
    lock.lock();
    // Work still running ends on its own: its socket is closed.
    changed_.wait(lock, [this] { return live_.empty(); });
  }
  lock.unlock();

  // Only now may the loops run dry: until live_ was empty, connections still needed them.
  for (auto& g : guards_) g.reset();
  for (auto& t : threads_) t.join();
  threads_.clear();
  guards_.clear();
}

void Listener::stop() {
  std::lock_guard lock(mutex_);
  stop_requested_ = true;
  changed_.notify_all();
}

}  // namespace cbn::svc::http
