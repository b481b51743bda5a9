// The process's sign-in flows, keyed by loopback port, behind one lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "sso/callback_listener.h"
#include "sso/loopback_socket.h"
#include "sso/sso.h"

namespace cbn::sso {

// A prepared flow that nobody waits for yet.
struct Pending {
  CancelFlag cancel;
  UniqueFd listener;
  SsoTimings::Clock::time_point prepared_at;
};

// A flow is in at most one of the two maps; a waited-for flow's listener
// belongs to its wait, so only the flag stays here.
struct Flows {
  std::map<std::uint16_t, Pending> pending_flows;
  std::map<std::uint16_t, CancelFlag> waiting_flows;
};

class FlowRegistry {
 public:
  // Runs `operation(Flows&)` under the lock and returns its result. Keep the
  // operation to map work: return listeners to close rather than closing
  // them here, and never bind, launch or wait inside.
  template <class Operation>
  auto with_flows(Operation&& operation) {
    std::lock_guard lock(mutex_);
    if (!flows_) flows_.emplace();
    return std::forward<Operation>(operation)(*flows_);
  }

 private:
  std::mutex mutex_;
  std::optional<Flows> flows_;
};

}  // namespace cbn::sso
