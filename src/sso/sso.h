// Desktop sign-in bridge: carries a single sign-on that runs in the user's
// browser back to the desktop application through a loopback HTTP listener.
//
// The command table calls one process-wide SsoBridge:
//   sso_prepare {startUrl}  -> bridge.sso_prepare(startUrl)   (main thread)
//   sso_wait    {port}      -> bridge.sso_wait(port, done)    (returns at once)
//   sso_cancel  {port}      -> bridge.sso_cancel(port)        (answers null)
// A failed SsoResult's error() is the command error, sent as one JSON string;
// a value's to_json().dump() is the reply. sso_cancel answers JSON null.
// `done` of sso_wait runs on a worker thread: hop to the main loop (for
// example with g_idle_add) before touching GTK or WebKit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace cbn::sso {

// Answer of sso_prepare. to_json() keeps the keys in the order url, port,
// opened, so dump() it as it is (do not copy it into an unordered json).
struct SsoPrepared {
  std::string url;
  std::uint16_t port = 0;
  bool opened = false;

  nlohmann::ordered_json to_json() const;
  bool operator==(const SsoPrepared&) const = default;
};

// Answer of sso_wait. to_json() always carries code, error and cancelled, in
// that order, with null for an absent text.
struct SsoOutcome {
  std::optional<std::string> code;
  std::optional<std::string> error;
  bool cancelled = false;

  static SsoOutcome cancellation() { return SsoOutcome{std::nullopt, std::nullopt, true}; }

  nlohmann::ordered_json to_json() const;
  bool operator==(const SsoOutcome&) const = default;
};

// A value or one plain error text (the texts are in sso_messages.h).
template <class T>
using SsoResult = cbn::Result<T, std::string>;

using PrepareResult = SsoResult<SsoPrepared>;
using WaitResult = SsoResult<SsoOutcome>;

// Opens an address in the user's default browser without waiting for it.
// Returns whether the launch succeeded; a failure is not an error of the flow.
class BrowserLauncher {
 public:
  virtual ~BrowserLauncher() = default;
  virtual bool open(const std::string& url) = 0;
};

// Every time the bridge depends on; tests shorten them.
struct SsoTimings {
  using Clock = std::chrono::steady_clock;

  // Sleep between polls of an idle listener; the cancel flag is read as often.
  std::chrono::milliseconds poll_interval{100};
  // A wait gives up this long after it began; a prepared flow nobody waits
  // for is dropped, and its port closed, this long after it was prepared.
  std::chrono::milliseconds flow_deadline{std::chrono::seconds(600)};
  // Longest stall of one read or write on an accepted connection.
  std::chrono::milliseconds io_timeout{std::chrono::seconds(5)};
  // Longest time one connection may hold the listener, however it trickles.
  std::chrono::milliseconds connection_deadline{std::chrono::seconds(8)};
  // Monotonic clock and sleep; both replaceable.
  std::function<Clock::time_point()> now = [] {
    return Clock::now();
  };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: this_thread::sleep_for
};

// The bridge and its registry of flows keyed by loopback port. Thread-safe:
// every method may be called from any thread; the registry lock is held only
// for single map operations, never while binding, launching or waiting.
// The destructor cancels every flow and waits for the waits to end.
class SsoBridge {
 public:
  explicit SsoBridge(std::shared_ptr<BrowserLauncher> launcher, SsoTimings timings = {});
  ~SsoBridge();
  SsoBridge(const SsoBridge&) = delete;
  SsoBridge& operator=(const SsoBridge&) = delete;

  // Binds 127.0.0.1 on a free port, registers the flow under it and opens the
  // browser at start_url + "?return_to=" + the encoded callback address.
  PrepareResult sso_prepare(std::string_view start_url);

  // Takes the prepared flow of `port` and waits for the browser on a worker
  // thread. `done` runs exactly once, on that worker (or on the calling thread
  // when the port holds no prepared flow), after the registry has forgotten
  // the port.
  void sso_wait(std::uint16_t port, std::function<void(WaitResult)> done);
  std::future<WaitResult> sso_wait(std::uint16_t port);

  // Drops a prepared flow (its port is closed at once) or flags a flow being
  // waited for (its wait answers the cancelled outcome). Never fails.
  void sso_cancel(std::uint16_t port);

  // Ports currently held by the registry; for diagnostics and tests.
  std::size_t pending_count() const;
  std::size_t waiting_count() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace cbn::sso
