#pragma once
// Access-token lookups an event loop asks of the database itself, on a
// channel of its own: the lookups that arrive while one statement is on its
// way go together in the next, and the loop answers each connection as the
// rows come in. No thread hands a request to another and back for it, which
// on a busy machine cost more CPU than the lookup.
//
// Whatever this cannot answer (no channel yet, or one that failed) is
// answered "not asked", and the caller takes its usual road, which reports
// the failure as it always has. One per loop; only its loop's thread uses it.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "store/token_channel.h"

namespace cbn::svc::http {

class LoopTokens {
  // A database that went away is not asked again at every request.
  static constexpr std::chrono::milliseconds kRetryAfter{1000};

 public:
  using Open = std::function<std::unique_ptr<TokenChannel>()>;
  struct Outcome {
    bool asked = false;                  // false: ask on the usual road
    std::optional<Principal> principal;  // when asked: the token's, or none
  };
  using Answer = std::function<void(Outcome)>;

  // The one for this loop and owner, made on first use (open starts a
  // channel without waiting for it; none: the store needs no channel).
  static LoopTokens& of(const boost::asio::any_io_executor& loop, const void* owner, const Open& open);

  // retry_after: how long lookups take the usual road after a channel failed.
  LoopTokens(boost::asio::any_io_executor loop, Open open, std::chrono::milliseconds retry_after = kRetryAfter);
  ~LoopTokens();
  LoopTokens(const LoopTokens&) = delete;
  LoopTokens& operator=(const LoopTokens&) = delete;

  // The answer comes on the loop, never before this returns.
  void find(TokenChannel::Ask ask, Answer answer);

  // Statements sent so far (tests count them).
  std::uint64_t statements() const { return statements_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    TokenChannel::Ask ask;
    Answer answer;
  };
  static constexpr std::size_t kMaxBatch = 64;

  void open_channel();
  void wait(TokenChannel::Wait what);
  void step();
  void send_waiting();
  void give_up(const char* why);
  void answer_all(std::vector<Pending> pending, const Outcome& outcome);
  void release_socket();

  boost::asio::any_io_executor loop_;
  Open open_;
  std::unique_ptr<TokenChannel> channel_;
  std::optional<boost::asio::posix::stream_descriptor> socket_;  // the channel's, which libpq owns
  std::uint64_t generation_ = 0;  // moves on with every channel, so a dropped one's waits do nothing
  std::vector<Pending> waiting_;  // unsent, oldest first
  std::vector<Pending> asked_;    // in the statement on its way
  bool send_posted_ = false;
  bool no_channel_ = false;  // the store needs none
  const std::chrono::milliseconds retry_after_;
  Clock::time_point retry_at_{};
  std::uint64_t statements_ = 0;
};

// Keeps each loop's LoopTokens with the loop, which ends them with itself.
class LoopTokensService : public boost::asio::execution_context::service {
 public:
  inline static boost::asio::execution_context::id id;
  explicit LoopTokensService(boost::asio::execution_context& context) : service(context) {}
  LoopTokens& of(const boost::asio::any_io_executor& loop, const void* owner, const LoopTokens::Open& open);

 private:
  void shutdown() override { by_owner_.clear(); }
  std::unordered_map<const void*, std::unique_ptr<LoopTokens>> by_owner_;
};

}  // namespace cbn::svc::http
