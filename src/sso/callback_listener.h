// The loopback HTTP listener that receives the browser's return from the
// sign-in: one wait per flow, on a worker thread.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "sso/loopback_socket.h"
#include "sso/sso.h"

namespace cbn::sso {

// One per flow; set by sso_cancel, read by the waiting worker.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Accepts connections on the (non-blocking) listener until one carries a
// sign-in result, the flag is set, or timings.flow_deadline has passed since
// `began` (when the wait was asked for). Blocks the calling thread; closes
// the listener at every end.
WaitResult wait_for_callback(UniqueFd listener, CancelFlag cancel, const SsoTimings& timings,
                             SsoTimings::Clock::time_point began);

// Writes one complete callback reply to a connection, giving up silently on
// a write failure or once `deadline` (and the per-write time-out) has passed.
void respond(int connection, std::string_view status, std::string_view message, SsoTimings::Clock::time_point deadline,
             const SsoTimings& timings);

}  // namespace cbn::sso
