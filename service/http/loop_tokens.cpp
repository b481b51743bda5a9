/*
 * Gathers the token lookups of one event loop into batches over a single database channel. find()
 * queues a lookup in waiting_; send_waiting() moves a batch to asked_ and sends it as one
 * statement; wait() and step() drive the channel by its socket until the answers are in, and then
 * the next batch goes. Every failure ends in give_up(), which answers all queued lookups with an
 * empty Outcome and drops the channel for a while. All state belongs to the loop's thread, so
 * there are no locks.
 */
#include "http/loop_tokens.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <cstdio>
#include <exception>

namespace cbn::svc::http {

namespace asio = boost::asio;

LoopTokens& LoopTokensService::of(const asio::any_io_executor& loop, const void* owner, const LoopTokens::Open& open) {
  // The first call for an owner creates its LoopTokens; later calls get the same one and their
  // open is not used.
  auto& slot = by_owner_[owner];
  if (!slot) slot = std::make_unique<LoopTokens>(loop, open);
  return *slot;
}

LoopTokens& LoopTokens::of(const asio::any_io_executor& loop, const void* owner, const Open& open) {
  // The service is registered with the loop's execution context, so each loop has its own table
  // and channels are not shared between loops.
  auto& context = asio::query(loop, asio::execution::context);
  return asio::use_service<LoopTokensService>(context).of(loop, owner, open);
}

LoopTokens::LoopTokens(asio::any_io_executor loop, Open open, std::chrono::milliseconds retry_after)
    : loop_(std::move(loop)), open_(std::move(open)), retry_after_(retry_after) {}

LoopTokens::~LoopTokens() { release_socket(); }

void LoopTokens::release_socket() {
  if (!socket_) return;
  // The descriptor is libpq's to close; the loop only lets go of it.
  boost::system::error_code ec;
  socket_->cancel(ec);
  socket_->release();
  socket_.reset();
}

void LoopTokens::find(TokenChannel::Ask ask, Answer answer) {
  // Without a channel for good, or while the pause after a failure lasts, the lookup fails at
  // once. The answer is still posted, so it never runs inside find().
  if (no_channel_ || (!channel_ && Clock::now() < retry_at_)) {
    asio::post(loop_, [answer = std::move(answer)] { answer({}); });
    return;
  }
  waiting_.push_back({std::move(ask), std::move(answer)});
  if (!channel_) return open_channel();
  // Sent once the loop has run what is ready now, so that the requests read
  // in this turn of the loop go in one statement.
  if (channel_->idle() && !send_posted_) {
    send_posted_ = true;
    // send_posted_ keeps this to one post at a time. The generation shows whether the channel was
    // given up or replaced before the post ran.
    asio::post(loop_, [this, generation = generation_] {
      send_posted_ = false;
      if (generation == generation_) send_waiting();
    });
  }
}

void LoopTokens::open_channel() {
  try {
    channel_ = open_();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "token lookups: %s\n", e.what());
    return give_up(nullptr);
  }
  // A null channel is final: no later find() tries to open one. An exception from open_ is retried
  // after retry_after_.
  if (!channel_) {
    no_channel_ = true;
    return answer_all(std::move(waiting_), {});
  }
  ++generation_;
  // A libpq connection that has just been started is treated as waiting to write until it is first
  // polled.
  wait(TokenChannel::Wait::writable);
}

void LoopTokens::wait(TokenChannel::Wait what) {
  if (what == TokenChannel::Wait::nothing) {
    // Idle: the statement's answers are in (or the channel just connected).
    std::vector<Pending> asked = std::move(asked_);
    asked_.clear();
    if (!asked.empty()) {
      auto answers = channel_->answers();
      if (answers.size() != asked.size()) {
        // Put back so that give_up() answers these lookups too.
        asked_ = std::move(asked);
        return give_up("the answers do not match the lookups");
      }
      // Matched by position: answers[i] belongs to asked[i], which is why the counts must agree.
      for (std::size_t i = 0; i < asked.size(); ++i) asked[i].answer({true, std::move(answers[i])});
    }
    // Those that came during the round trip go now.
    if (channel_ && channel_->idle()) send_waiting();
    return;
  }
  const int fd = channel_->socket();
  if (fd < 0) return give_up("the channel has no socket");
  // libpq may switch to another descriptor while connecting, so the number is compared on every
  // wait.
  if (!socket_ || socket_->native_handle() != fd) {
    release_socket();
    socket_.emplace(loop_, fd);
  }
  const auto kind = what == TokenChannel::Wait::readable ? asio::posix::stream_descriptor::wait_read
                                                         : asio::posix::stream_descriptor::wait_write;
  socket_->async_wait(kind, [this, generation = generation_](boost::system::error_code ec) {
    // A wait that completed just before give_up() cancelled it arrives without an error; only the
    // generation shows that it is stale.
    if (generation != generation_ || ec == asio::error::operation_aborted) return;
    step();
  });
}

void LoopTokens::step() {
  try {
    wait(channel_->advance());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "token lookups: %s\n", e.what());
    give_up(nullptr);
  }
}

void LoopTokens::send_waiting() {
  // One statement at a time: a filled asked_ means answers are still owed.
  if (!channel_ || !channel_->idle() || waiting_.empty() || !asked_.empty()) return;
  // Lookups beyond kMaxBatch stay in waiting_ and go when wait() next finds the channel idle.
  const std::size_t take = std::min(waiting_.size(), kMaxBatch);
  asked_.assign(std::make_move_iterator(waiting_.begin()),
                std::make_move_iterator(waiting_.begin() + static_cast<std::ptrdiff_t>(take)));
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(take));
  std::vector<TokenChannel::Ask> asks;
  asks.reserve(asked_.size());
  for (const auto& p : asked_) asks.push_back(p.ask);
  ++statements_;
  try {
    wait(channel_->send(asks));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "token lookups: %s\n", e.what());
    give_up(nullptr);
  }
}

void LoopTokens::give_up(const char* why) {
  if (why) std::fprintf(stderr, "token lookups: %s\n", why);
  // Makes handlers already queued for the old channel return without touching the new one.
  ++generation_;
  // Before the channel goes, because the loop must let go of the descriptor while it is still
  // open.
  release_socket();
  channel_.reset();
  retry_at_ = Clock::now() + retry_after_;
  // Both queues are emptied, the lookups already sent first, so none is left unanswered or
  // answered twice.
  std::vector<Pending> pending = std::move(asked_);
  asked_.clear();
  for (auto& p : waiting_) pending.push_back(std::move(p));
  waiting_.clear();
  answer_all(std::move(pending), {});
}

void LoopTokens::answer_all(std::vector<Pending> pending, const Outcome& outcome) {
  // On the loop, after this call: an answer may start another lookup.
  for (auto& p : pending) {
    asio::post(loop_, [answer = std::move(p.answer), outcome] { answer(outcome); });
  }
}

}  // namespace cbn::svc::http
