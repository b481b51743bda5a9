// The three commands and their registry: what the page sees of prepare, wait
// and cancel, their errors, the two deadlines, and many flows at once.
#include "sso/sso.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "loopback_client.h"
#include "sso/sso_messages.h"
#include "test_bridge.h"

namespace cbn::sso {
namespace {

using namespace std::chrono_literals;
using testing::RecordingLauncher;

// Has no query of its own: the bridge appends "?return_to=" and refuses an address that already
// contains a query.
constexpr const char* kStart = "https://cobaltnest.example/api/auth/oidc/google/start";

// Bound for a hung flow only: a loaded two-core machine can take seconds to run another thread.
constexpr auto kHangBound = 60s;

// Takes the result out of the future, so it can be called once per future. A hang and an
// unexpected success come back as texts of their own, which then show up in the failed comparison.
std::string error_of(std::future<WaitResult>& result) {
  if (result.wait_for(kHangBound) != std::future_status::ready) return "<still waiting>";
  const WaitResult r = result.get();
  return r.ok() ? "<no error>" : r.error();
}

// Blocks until the server closes the connection or the client's read limit passes. The reply
// itself is ignored, since these tests look at the outcome of the wait.
void send_code(std::uint16_t port, const std::string& code) {
  testing::send_request(port, "GET /auth/callback?code=" + code + " HTTP/1.1\r\n\r\n");
}

// Polls for a condition the bridge reaches on another thread. The limit only
// ends a hung test; a busy machine may take seconds where an idle one takes none.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = kHangBound) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last check, for a condition that became true during the final sleep.
  return condition();
}

TEST(SsoBridge, PrepareOpensTheBrowserAtTheStartAddressWithTheReturnAddress) {
  auto launcher = std::make_shared<RecordingLauncher>(true);
  SsoBridge bridge(launcher, testing::quick_timings());
  const PrepareResult prepared = bridge.sso_prepare(kStart);
  ASSERT_TRUE(prepared) << prepared.error();
  const SsoPrepared& p = prepared.value();

  const std::string expected_url =
      std::string(kStart) + "?return_to=http%3A%2F%2F127.0.0.1%3A" + std::to_string(p.port) + "%2Fauth%2Fcallback";
  EXPECT_EQ(p.url, expected_url);
  EXPECT_NE(p.port, 0);
  EXPECT_TRUE(p.opened);
  EXPECT_EQ(launcher->opened(), std::vector<std::string>{expected_url});
  // Compares the exact text, so the order of the keys and the compact form are part of what is
  // checked.
  EXPECT_EQ(p.to_json().dump(),
            R"({"url":")" + expected_url + R"(","port":)" + std::to_string(p.port) + R"(,"opened":true})");
  // The port already listens although nobody has called sso_wait, so a browser that is quick to
  // return finds it open.
  EXPECT_TRUE(testing::port_accepts_connections(p.port));
  EXPECT_EQ(bridge.pending_count(), 1u);
}

TEST(SsoBridge, RefusedStartAddressOpensNoPortAndNoBrowser) {
  auto launcher = std::make_shared<RecordingLauncher>(true);
  SsoBridge bridge(launcher, testing::quick_timings());
  for (const char* bad :
       {"HTTPS://cobaltnest.example/start", "ftp://x", "/relative", "https://cobaltnest.example/start?prompt=1",
        "https://cobaltnest.example/#x", "https://cobaltnest.example/start\n"}) {
    const PrepareResult prepared = bridge.sso_prepare(bad);
    EXPECT_FALSE(prepared) << bad;
  }
  EXPECT_EQ(bridge.sso_prepare("ftp://x").error(), messages::kAddressNotAbsolute);
  EXPECT_EQ(bridge.sso_prepare("https://x/?a").error(), messages::kAddressHasQuery);
  // None of the refused calls may leave a flow behind or reach the launcher.
  EXPECT_EQ(bridge.pending_count(), 0u);
  EXPECT_TRUE(launcher->opened().empty());
}

// The launcher's failure shows only in the opened field. The flow stays registered, so the page
// can offer the address to the user and still wait for the code.
TEST(SsoBridge, AFailedLaunchStillLeavesAFlowThatCompletes) {
  SsoBridge bridge(std::make_shared<RecordingLauncher>(false), testing::quick_timings());
  const PrepareResult prepared = bridge.sso_prepare(kStart);
  ASSERT_TRUE(prepared);
  EXPECT_FALSE(prepared.value().opened);
  auto result = bridge.sso_wait(prepared.value().port);
  send_code(prepared.value().port, "by-hand");  // the user opened the address by hand
  ASSERT_EQ(result.wait_for(kHangBound), std::future_status::ready);
  const WaitResult outcome = result.get();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.value().to_json().dump(), R"({"code":"by-hand","error":null,"cancelled":false})");
  // Both counts are unsigned in effect, so a sum of zero means that each of them is zero.
  EXPECT_EQ(bridge.pending_count() + bridge.waiting_count(), 0u);
}

TEST(SsoBridge, WaitNeedsAPreparedFlowAndTakesItOnce) {
  SsoBridge bridge(std::make_shared<RecordingLauncher>(), testing::quick_timings());
  // Nothing was prepared on port 1. The refusal arrives through the future like other results and
  // is not thrown at the caller.
  auto never_prepared = bridge.sso_wait(1);
  EXPECT_EQ(error_of(never_prepared), messages::kNotWaiting);

  const std::uint16_t port = bridge.sso_prepare(kStart).value().port;
  auto first = bridge.sso_wait(port);
  // The first wait has already taken the flow out of the pending set, so a second wait on the same
  // port finds nothing to take.
  auto second = bridge.sso_wait(port);
  EXPECT_EQ(error_of(second), messages::kNotWaiting);
  EXPECT_EQ(bridge.waiting_count(), 1u);  // the first wait goes on undisturbed
  EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout);

  send_code(port, "first");
  ASSERT_EQ(first.wait_for(kHangBound), std::future_status::ready);
  EXPECT_EQ(first.get().value().code, "first");
  EXPECT_EQ(bridge.waiting_count(), 0u);
  auto after_end = bridge.sso_wait(port);
  EXPECT_EQ(error_of(after_end), messages::kNotWaiting);
}

TEST(SsoBridge, CancelBeforeTheWaitClosesThePortAtOnce) {
  SsoBridge bridge(std::make_shared<RecordingLauncher>(), testing::quick_timings());
  const std::uint16_t port = bridge.sso_prepare(kStart).value().port;
  // A second flow as a control: it must still be pending and listening after the first one is
  // cancelled.
  const std::uint16_t other = bridge.sso_prepare(kStart).value().port;

  bridge.sso_cancel(port);
  // Checked without polling, so the listening socket has to be closed before sso_cancel returns.
  EXPECT_FALSE(testing::port_accepts_connections(port));
  auto result = bridge.sso_wait(port);
  EXPECT_EQ(error_of(result), messages::kNotWaiting);

  bridge.sso_cancel(port);  // again, and on ports nobody knows: no effect
  bridge.sso_cancel(0);
  EXPECT_EQ(bridge.pending_count(), 1u);
  EXPECT_TRUE(testing::port_accepts_connections(other));
}

TEST(SsoBridge, CancelDuringTheWaitAnswersTheCancelledOutcomePromptly) {
  // Standard timings: the 100 ms poll is what bounds the answer.
  SsoBridge bridge(std::make_shared<RecordingLauncher>());
  const std::uint16_t port = bridge.sso_prepare(kStart).value().port;
  std::promise<WaitResult> delivered;
  // Uses the callback form of sso_wait; the promise turns the callback into a future that the test
  // can wait on with a bound.
  bridge.sso_wait(port, [&](WaitResult r) { delivered.set_value(std::move(r)); });
  auto result = delivered.get_future();
  // Makes sure that the cancel below meets a flow in the waiting state. A flow cancelled while
  // pending ends differently, as the test above shows: a later wait gets the not-waiting error.
  ASSERT_TRUE(eventually([&] { return bridge.waiting_count() == 1; }));

  // Answered by the next poll, long before the wait's own 10-minute deadline
  // (the bound is loose so that a busy machine does not fail it).
  const auto began = std::chrono::steady_clock::now();
  bridge.sso_cancel(port);
  ASSERT_EQ(result.wait_for(kHangBound), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);
  const WaitResult outcome = result.get();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.value().to_json().dump(), R"({"code":null,"error":null,"cancelled":true})");
  EXPECT_EQ(bridge.waiting_count(), 0u);
  EXPECT_FALSE(testing::port_accepts_connections(port));
}

TEST(SsoBridge, AWaitGivesUpAtItsDeadline) {
  testing::ShiftableClock clock;
  SsoTimings timings = testing::quick_timings();
  timings.now = clock.now();
  SsoBridge bridge(std::make_shared<RecordingLauncher>(), timings);
  const std::uint16_t port = bridge.sso_prepare(kStart).value().port;
  auto result = bridge.sso_wait(port);

  // One second short of the 600-second deadline. The 200 ms of real time that follow leave room
  // for many 10 ms polls, so a wait that gave up too early would be noticed. The next jump brings
  // the total to 601 seconds.
  clock.jump(599s);
  EXPECT_EQ(result.wait_for(200ms), std::future_status::timeout);
  clock.jump(2s);
  EXPECT_EQ(error_of(result), messages::kTimedOut);
  EXPECT_EQ(bridge.waiting_count(), 0u);
  EXPECT_FALSE(testing::port_accepts_connections(port));
}

// The two flows are prepared 300 seconds apart to show that each has its own deadline. After the
// 299-second jump their ages are 599 and 299 seconds, so both stay. Two seconds more make them 601
// and 301, and only the older one goes. The last 300 seconds bring the younger to 601 as well.
TEST(SsoBridge, APreparedFlowNobodyWaitsForIsDroppedAfterTheSameDeadline) {
  testing::ShiftableClock clock;
  SsoTimings timings = testing::quick_timings();
  timings.now = clock.now();
  SsoBridge bridge(std::make_shared<RecordingLauncher>(), timings);
  const std::uint16_t forgotten = bridge.sso_prepare(kStart).value().port;

  clock.jump(300s);
  const std::uint16_t younger = bridge.sso_prepare(kStart).value().port;
  clock.jump(299s);
  // Real time for the bridge to look at its pending flows, so that a count of two means they are
  // not yet due and not merely that nothing has checked them.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(bridge.pending_count(), 2u);

  clock.jump(2s);
  EXPECT_TRUE(eventually([&] { return bridge.pending_count() == 1; }));
  EXPECT_FALSE(testing::port_accepts_connections(forgotten));
  auto late = bridge.sso_wait(forgotten);
  EXPECT_EQ(error_of(late), messages::kNotWaiting);
  EXPECT_TRUE(testing::port_accepts_connections(younger));

  clock.jump(300s);
  EXPECT_TRUE(eventually([&] { return bridge.pending_count() == 0; }));
}

TEST(SsoBridge, AWaitThatFailsInsideReportsTheListenerStoppedAndCleansUp) {
  SsoTimings timings = testing::quick_timings();
  // The wait sleeps through this hook, so the exception is raised inside the running wait. It must
  // reach the caller as an error that carries the exception's text, and the port must still be
  // released.
  timings.sleep = [](std::chrono::milliseconds) {
    throw std::runtime_error("worker lost");
  };
  SsoBridge bridge(std::make_shared<RecordingLauncher>(), timings);
  const std::uint16_t port = bridge.sso_prepare(kStart).value().port;
  auto result = bridge.sso_wait(port);
  EXPECT_EQ(error_of(result), std::string(messages::kListenerStoppedPrefix) + "worker lost");
  EXPECT_EQ(bridge.waiting_count(), 0u);
  EXPECT_FALSE(testing::port_accepts_connections(port));
}

TEST(SsoBridge, ManyFlowsRunSideBySideFromSeveralThreads) {
  SsoBridge bridge(std::make_shared<RecordingLauncher>(), testing::quick_timings());
  constexpr int kThreads = 8;
  constexpr int kFlowsPerThread = 6;
  std::vector<std::thread> threads;
  // One list per thread, so the threads need no lock to record failures. The main thread reads
  // them only after the joins.
  std::vector<std::string> failures[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      struct Flow {
        std::uint16_t port;
        std::future<WaitResult> result;
      };
      std::vector<Flow> flows;
      // Each thread opens all its flows before it ends the first, so up to 8 * 6 = 48 flows can be
      // open together.
      for (int i = 0; i < kFlowsPerThread; ++i) {
        const PrepareResult prepared = bridge.sso_prepare(kStart);
        if (!prepared) {
          failures[t].push_back(prepared.error());
          return;
        }
        flows.push_back({prepared.value().port, bridge.sso_wait(prepared.value().port)});
      }
      // Every second flow is cancelled, the others complete with their own code.
      for (int i = 0; i < kFlowsPerThread; ++i) {
        // The code names its thread and flow: thread 3, flow 2 sends "3-2". An outcome delivered
        // to the wrong flow therefore differs from the expected one.
        const std::string code = std::to_string(t) + "-" + std::to_string(i);
        if (i % 2 == 0) {
          send_code(flows[static_cast<std::size_t>(i)].port, code);
        } else {
          bridge.sso_cancel(flows[static_cast<std::size_t>(i)].port);
        }
      }
      for (int i = 0; i < kFlowsPerThread; ++i) {
        auto& result = flows[static_cast<std::size_t>(i)].result;
        if (result.wait_for(kHangBound) != std::future_status::ready) {
          failures[t].push_back("flow " + std::to_string(i) + " never ended");
          continue;
        }
        const WaitResult r = result.get();
        const SsoOutcome expected = i % 2 == 0
                                        ? SsoOutcome{std::to_string(t) + "-" + std::to_string(i), std::nullopt, false}
                                        : SsoOutcome::cancellation();
        if (!r || !(r.value() == expected)) failures[t].push_back("flow " + std::to_string(i) + " wrong");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // list.
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << "thread " << t << ": " << failures[t].front();
  EXPECT_EQ(bridge.pending_count(), 0u);
  EXPECT_EQ(bridge.waiting_count(), 0u);
}

// Covers one flow with a running wait and one that was only prepared. The promise is declared
// outside the inner block because the callback writes to it while the bridge is being destroyed.
TEST(SsoBridge, DestroyingTheBridgeEndsItsFlows) {
  std::promise<WaitResult> delivered;
  auto result = delivered.get_future();
  std::uint16_t waited = 0;
  std::uint16_t prepared = 0;
  {
    SsoBridge bridge(std::make_shared<RecordingLauncher>());
    waited = bridge.sso_prepare(kStart).value().port;
    prepared = bridge.sso_prepare(kStart).value().port;
    bridge.sso_wait(waited, [&](WaitResult r) { delivered.set_value(std::move(r)); });
  }
  // A zero timeout: the destructor must have delivered the cancelled outcome before it returned,
  // not some time later.
  ASSERT_EQ(result.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(result.get().value(), SsoOutcome::cancellation());
  EXPECT_FALSE(testing::port_accepts_connections(waited));
  EXPECT_FALSE(testing::port_accepts_connections(prepared));
}

}  // namespace
}  // namespace cbn::sso
