// The listener as a browser sees it: real loopback connections, a real HTTP
// client for well-formed requests and a raw one for everything else.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "loopback_client.h"
#include "sso/sso.h"
#include "sso/sso_messages.h"
#include "test_bridge.h"

namespace cbn::sso {
namespace {

using namespace std::chrono_literals;
using testing::parse_reply;
using testing::send_request;

// The page is spelled out here instead of being taken from the code under test, so a change to its
// markup or style shows up as a failure.
constexpr std::string_view kPageStart =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Cobaltnest</title>"
    "<style>body{font-family:system-ui,sans-serif;background:#0f172a;color:#e2e8f0;display:flex;"
    "align-items:center;justify-content:center;height:100vh;margin:0}p{max-width:32rem;"
    "text-align:center;line-height:1.5}</style></head><body><p>";
constexpr std::string_view kPageEnd = "</p></body></html>";

// The message goes in unescaped, which fits only texts without HTML special characters, as the
// fixed page messages are.
std::string expected_page(std::string_view message) {
  return std::string(kPageStart) + std::string(message) + std::string(kPageEnd);
}

namespace bhttp = boost::beast::http;

// A GET as a real HTTP client sends it (Beast's), the target as written;
// nothing when no whole answer came within ten seconds.
std::optional<bhttp::response<bhttp::string_body>> browser_get(std::uint16_t port, const std::string& target) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  bhttp::request<bhttp::empty_body> req(bhttp::verb::get, target, 11);
  req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port));
  req.set(bhttp::field::user_agent, "callback-listener-test");
  boost::beast::flat_buffer buffer;
  bhttp::response<bhttp::string_body> res;
  bool answered = false;
  // Connect, write and read are chained, and each step stops on an error, so answered turns true
  // only after a complete response was parsed. The handlers refer to locals of this function; that
  // holds because they run only inside run_for below.
  socket.async_connect({asio::ip::address_v4::loopback(), port}, [&](boost::system::error_code ec) {
    if (ec) return;
    bhttp::async_write(socket, req, [&](boost::system::error_code write_ec, std::size_t) {
      if (write_ec) return;
      bhttp::async_read(socket, buffer, res,
                        [&](boost::system::error_code read_ec, std::size_t) { answered = !read_ec; });
    });
  });
  // Returns as soon as no work is left, so the ten seconds are spent only when the listener does
  // not answer.
  io.run_for(std::chrono::seconds(10));
  if (!answered) return std::nullopt;
  return res;
}

class SsoCallbackListener : public ::testing::Test {
 protected:
  struct Flow {
    std::uint16_t port;
    std::future<WaitResult> result;
  };

  Flow start() {
    const PrepareResult prepared = bridge_.sso_prepare("https://cobaltnest.example/sso/start");
    // EXPECT instead of ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(prepared.ok());
    const std::uint16_t port = prepared.value().port;
    return {port, bridge_.sso_wait(port)};
  }

  // The future reports a time-out while no result is set, so each successful check costs the full
  // 50 ms.
  static bool still_waiting(const Flow& flow) { return flow.result.wait_for(50ms) == std::future_status::timeout; }

  // Usable once per flow, since get() leaves the future without a state. A failed wait gives an
  // empty outcome, so the caller's comparison can go on and report its own mismatch.
  static SsoOutcome outcome_of(Flow& flow) {
    EXPECT_EQ(flow.result.wait_for(60s), std::future_status::ready);
    const WaitResult result = flow.result.get();
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : SsoOutcome{};
  }

  // Finishes a flow that should still be waiting, proving it was not ended.
  void complete_with_code(Flow& flow, const std::string& code) {
    ASSERT_TRUE(still_waiting(flow));
    // The code is put into the query as it is, so callers pass only characters that need no
    // percent encoding.
    const auto reply = parse_reply(send_request(flow.port, "GET /auth/callback?code=" + code + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(reply.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(outcome_of(flow), (SsoOutcome{code, std::nullopt, false}));
  }

  // Must stay declared before bridge_, whose initializer reads it; members are initialized in
  // order of declaration.
  SsoTimings timings_ = testing::quick_timings();
  SsoBridge bridge_{std::make_shared<testing::RecordingLauncher>(), timings_};
};

TEST_F(SsoCallbackListener, SignInResultsEndTheWaitAndShowTheirPage) {
  struct Case {
    std::string query;
    std::string_view message;
    SsoOutcome outcome;
  };
  // Values arrive decoded: "a%2Fb%3D%3D" becomes "a/b==" and the plus in "access+denied" a space.
  // When both parameters are present the error chooses the page, while the outcome keeps both.
  const Case cases[] = {
      {"code=abc", messages::kPageReceived, {"abc", std::nullopt, false}},
      {"code=a%2Fb%3D%3D&state=ignored", messages::kPageReceived, {"a/b==", std::nullopt, false}},
      {"sso_error=access+denied", messages::kPageNotCompleted, {std::nullopt, "access denied", false}},
      {"code=c1&sso_error=consent_required", messages::kPageNotCompleted, {"c1", "consent_required", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Each result ends its wait and closes the port, so every case needs a flow of its own.
    Flow flow = start();
    const auto res = browser_get(flow.port, "/auth/callback?" + c.query);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->result_int(), 200u);
    EXPECT_EQ(res->body(), expected_page(c.message));
    // The code is redeemed only after this page is sent: no page may claim
    // a sign-in that might still fail.
    EXPECT_EQ(res->body().find("signed in"), std::string::npos);
    EXPECT_EQ(std::string((*res)["Content-Type"]), "text/html; charset=utf-8");
    EXPECT_EQ(std::string((*res)["Content-Length"]), std::to_string(res->body().size()));
    EXPECT_EQ(std::string((*res)["Cache-Control"]), "no-store");
    EXPECT_EQ(std::string((*res)["Connection"]), "close");
    EXPECT_EQ(res->body().find('\n'), std::string::npos);
    EXPECT_EQ(outcome_of(flow), c.outcome);
    // Checked after the outcome has arrived, since the listener may still be open while the page
    // is being read.
    EXPECT_FALSE(testing::port_accepts_connections(flow.port)) << "listener left open";
  }
  // No extra waiting is needed: finish_wait removes the entry before it completes the future.
  EXPECT_EQ(bridge_.waiting_count(), 0u);
}

TEST_F(SsoCallbackListener, RequestsThatAreNoResultAreAnsweredAndTheWaitGoesOn) {
  struct Case {
    std::string request;
    std::string status_line;
    std::string_view message;
  };
  // Path and parameter names are compared with their case. "CODE=x" on the right path is a 400
  // because the result is missing, while "/AUTH/callback" or a trailing slash is a 404 even with a
  // code. An empty request line has no target and counts as an unknown path.
  const Case cases[] = {
      {"GET /auth/callback HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", messages::kPageNotAResult},
      {"GET /auth/callback?state=x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", messages::kPageNotAResult},
      {"GET /auth/callback?CODE=x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", messages::kPageNotAResult},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", messages::kPageNotFound},
      {"GET /auth/callback/?code=x HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", messages::kPageNotFound},
      {"GET /AUTH/callback?code=x HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", messages::kPageNotFound},
      {"\r\n\r\n", "HTTP/1.1 404 Not Found", messages::kPageNotFound},
  };
  // One flow serves all the probes, so each later answer also shows that the earlier requests did
  // not end the wait.
  Flow flow = start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const auto reply = parse_reply(send_request(flow.port, c.request));
    EXPECT_EQ(reply.status_line, c.status_line);
    EXPECT_EQ(reply.body, expected_page(c.message));
    EXPECT_EQ(reply.headers.at("Content-Length"), std::to_string(reply.body.size()));
    EXPECT_TRUE(still_waiting(flow));
  }
  complete_with_code(flow, "after-probes");
}

TEST_F(SsoCallbackListener, TheErrorTextNeverBecomesMarkupOnThePage) {
  Flow flow = start();
  const std::string raw =
      send_request(flow.port, "GET /auth/callback?sso_error=%3Cscript%3Ealert(1)%3C%2Fscript%3E HTTP/1.1\r\n\r\n");
  const auto reply = parse_reply(raw);
  EXPECT_EQ(reply.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(reply.body.find("<script"), std::string::npos);
  EXPECT_NE(reply.body.find(messages::kPageNotCompleted), std::string::npos);
  // The outcome carries the error decoded and unescaped: "%3Cscript%3E" arrives as "<script>".
  // Only the page leaves it out, showing a fixed text instead.
  EXPECT_EQ(outcome_of(flow), (SsoOutcome{std::nullopt, "<script>alert(1)</script>", false}));
}

TEST_F(SsoCallbackListener, AnyMethodVersionAndSegmentationIsAccepted) {
  {
    Flow flow = start();
    // The bytes after the empty line are no part of the decision, and an HTTP/1.0 request still
    // gets an HTTP/1.1 status line.
    EXPECT_EQ(parse_reply(send_request(flow.port, "POST /auth/callback?code=p HTTP/1.0\r\n\r\nbody")).status_line,
              "HTTP/1.1 200 OK");
    EXPECT_EQ(outcome_of(flow).code, "p");
  }
  {
    Flow flow = start();
    const UniqueFd browser = testing::connect_loopback(flow.port);
    // The cuts fall inside the path and inside the closing "\r\n\r\n", so the listener has to join
    // the pieces before it looks for the end of the head. The pauses make separate reads likely.
    for (const char* piece : {"GET /auth/cal", "lback?code=split HTTP/1.1\r", "\nHost: x\r\n\r", "\n"}) {
      ASSERT_TRUE(testing::send_text(browser, piece));
      std::this_thread::sleep_for(30ms);
    }
    EXPECT_EQ(parse_reply(testing::read_until_closed(browser)).status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(outcome_of(flow).code, "split");
  }
}

TEST_F(SsoCallbackListener, ABrowserThatArrivedBeforeTheWaitIsAnswered) {
  const PrepareResult prepared = bridge_.sso_prepare("https://cobaltnest.example/sso/start");
  ASSERT_TRUE(prepared);
  // The port listens from sso_prepare on, so the system completes the connection and buffers the
  // request until the wait starts to accept.
  const UniqueFd early = testing::connect_loopback(prepared.value().port);
  ASSERT_TRUE(testing::send_text(early, "GET /auth/callback?code=early HTTP/1.1\r\n\r\n"));
  std::this_thread::sleep_for(50ms);
  Flow flow{prepared.value().port, bridge_.sso_wait(prepared.value().port)};
  EXPECT_EQ(parse_reply(testing::read_until_closed(early)).status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(outcome_of(flow).code, "early");
}

TEST_F(SsoCallbackListener, AStalledPeerIsAnsweredAfterTheReadTimeOut) {
  Flow flow = start();
  {
    // Sends nothing at all: a 404 once the read time-out has passed.
    const UniqueFd silent = testing::connect_loopback(flow.port);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(parse_reply(testing::read_until_closed(silent)).status_line, "HTTP/1.1 404 Not Found");
    // The listener may have begun its time-out before began was taken here, so the measured time
    // can be a little short; 50 ms allow for that.
    EXPECT_GE(std::chrono::steady_clock::now() - began, timings_.io_timeout - 50ms);
  }
  {
    // A request line without the empty line is used as it is.
    const UniqueFd unfinished = testing::connect_loopback(flow.port);
    // Only the request line decides the answer, so a head that never ends still counts once the
    // read time-out has passed.
    ASSERT_TRUE(testing::send_text(unfinished, "GET /auth/callback?code=late HTTP/1.1\r\n"));
    EXPECT_EQ(parse_reply(testing::read_until_closed(unfinished)).status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(outcome_of(flow).code, "late");
  }
}

// Sends one byte every 50 ms, well inside the read time-out, until the
// listener closes the connection.
class TricklingPeer {
 public:
  explicit TricklingPeer(std::uint16_t port) : fd_(testing::connect_loopback(port)) {
    // Started in the constructor's body, when fd_ and stop_ already exist. The worker only writes
    // to the socket while reply() reads from it.
    worker_ = std::thread([this] {
      while (!stop_ && testing::send_text(fd_, "X")) std::this_thread::sleep_for(50ms);
    });
  }
  // The join comes before the members are destroyed, so the descriptor is not closed while the
  // worker may still send on it.
  ~TricklingPeer() {
    stop_ = true;
    worker_.join();
  }
  std::string reply() { return testing::read_until_closed(fd_); }

 private:
  UniqueFd fd_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

TEST_F(SsoCallbackListener, ATricklingPeerIsCutOffByTheConnectionDeadline) {
  Flow flow = start();
  const auto began = std::chrono::steady_clock::now();
  TricklingPeer peer(flow.port);
  EXPECT_EQ(parse_reply(peer.reply()).status_line, "HTTP/1.1 404 Not Found");
  const auto held = std::chrono::steady_clock::now() - began;
  // A byte every 50 ms keeps the read time-out from expiring, so only the limit on the whole
  // connection can have ended it. The line of X bytes holds no target, hence the 404.
  EXPECT_GE(held, timings_.connection_deadline - 50ms);
  EXPECT_LT(held, 120s);  // without the deadline it would hold for 8192 bytes x 50 ms (410 s)
  complete_with_code(flow, "after-trickle");
}

TEST(SsoCallbackListenerCancel, CancelIsSeenWhileAPeerTrickles) {
  SsoTimings timings = testing::quick_timings();
  // Both limits lie beyond the 20 s allowed below, so only the cancel can explain a result in that
  // time. They are set before the bridge is built because it receives its timings by value.
  timings.connection_deadline = 60s;
  timings.io_timeout = 30s;
  SsoBridge bridge(std::make_shared<testing::RecordingLauncher>(), timings);
  const std::uint16_t port = bridge.sso_prepare("https://cobaltnest.example/s").value().port;
  auto result = bridge.sso_wait(port);
  TricklingPeer peer(port);
  std::this_thread::sleep_for(200ms);  // the connection is being handled by now

  // Seen mid-connection: well before the 30 s read time-out would end it
  // (loose enough for a busy machine, tight enough to tell the two apart).
  const auto began = std::chrono::steady_clock::now();
  // For a waiting flow this only raises the flag; the result comes from the worker once it
  // notices, even in the middle of a connection.
  bridge.sso_cancel(port);
  ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
  const WaitResult outcome = result.get();
  // A cancellation counts as a successful result with its own outcome, not as a failed wait.
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.value(), SsoOutcome::cancellation());
}

}  // namespace
}  // namespace cbn::sso
