// Clients that hold connections without finishing a request: header blocks
// dripped a byte at a time, bodies that stop short of their length, idle
// keep-alive connections. Each kind outnumbers the service's threads (eight
// here), and none of them may keep another client from being answered.
#include "test_support.h"

namespace cbn::svc::testing {
namespace {

class SlowClientsTest : public ServiceTest {
 protected:
  Settings settings() const override {
    Settings s = ServiceTest::settings();
    // No deadline may end a slow client while the test runs: what is tested
    // is that waiting for one holds no thread, not that it is cut off.
    s.head_deadline = std::chrono::seconds(3600);
    s.keep_alive_idle = std::chrono::seconds(3600);
    return s;
  }

  std::unique_ptr<RawConnection> open() { return std::make_unique<RawConnection>(service->port()); }
};

TEST_F(SlowClientsTest, OthersAreAnsweredWhileSlowAndIdleClientsHoldConnections) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string auth = "Authorization: Bearer " + alice.access_token + "\r\n";

  std::vector<std::unique_ptr<RawConnection>> dripping;
  for (int i = 0; i < 300; ++i) {
    dripping.push_back(open());
    ASSERT_TRUE(dripping.back()->send("GET /api/auth/profile HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "X-Drip: "))
        << i;
  }

  // JSON bodies and uploads that declare more than they send.
  const std::string profile = R"({"first_name":"Alice"})";
  std::vector<std::unique_ptr<RawConnection>> stalled_json;
  for (int i = 0; i < 16; ++i) {
    stalled_json.push_back(open());
    ASSERT_TRUE(stalled_json.back()->send("PUT /api/auth/profile HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                                          "Content-Type: application/json\r\nContent-Length: " +
                                          std::to_string(profile.size()) + "\r\n\r\n" + profile.substr(0, 5)));
  }
  const std::string blob(1000, 'b');
  std::vector<std::unique_ptr<RawConnection>> stalled_uploads;
  for (int i = 0; i < 12; ++i) {
    stalled_uploads.push_back(open());
    ASSERT_TRUE(stalled_uploads.back()->send("POST /api/mindmaps/" + vault + "/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                             auth + "Content-Type: application/octet-stream\r\nContent-Length: " +
                                             std::to_string(blob.size()) + "\r\n\r\n" + blob.substr(0, 10)));
  }

  // Keep-alive connections that were answered once and then say nothing.
  const std::string list = "GET /api/mindmaps HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "\r\n";
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 16; ++i) {
    idle.push_back(open());
    ASSERT_TRUE(idle.back()->send(list));
    ASSERT_EQ(idle.back()->read_response().status, 200) << "idle connection " << i;
  }

  // Other clients, each on its own connection; the slow ones drip a byte
  // between them.
  int answered = 0;
  for (int i = 0; i < 100; ++i) {
    RawConnection other(service->port());
    other.send("GET /api/mindmaps HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "Connection: close\r\n\r\n");
    const auto r = other.read_response();
    if (r.status == 200 && json::parse(r.body, nullptr, false).size() == 1) {
      ++answered;
    }
    for (auto& d : dripping) d->send("d");
  }
  EXPECT_EQ(answered, 100) << "other requests answered while 300 slow clients, 16 stalled bodies, 12 stalled "
                              "uploads and 16 idle connections were open";

  // The idle connections were kept, not dropped to make room.
  int idle_answered = 0;
  for (auto& c : idle) {
    if (c->send(list) && c->read_response().status == 200) ++idle_answered;
  }
  EXPECT_EQ(idle_answered, 16);

  // Every slow client still gets its own answer once it finishes. All
  // finish first: uploads beyond the threads for them wait their turn.
  for (auto& d : dripping) d->send("1\r\n\r\n");
  for (auto& c : stalled_json) c->send(profile.substr(5));
  for (auto& c : stalled_uploads) c->send(blob.substr(10));
  const auto answered_ok = [](std::vector<std::unique_ptr<RawConnection>>& conns) {
    int n = 0;
    for (auto& c : conns) n += c->read_response().status == 200 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(answered_ok(dripping), 300);
  EXPECT_EQ(answered_ok(stalled_json), 16);
  EXPECT_EQ(answered_ok(stalled_uploads), 12);
  EXPECT_EQ(parse(get("/api/auth/profile", alice.access_token))["first_name"], "Alice");
}

}  // namespace
}  // namespace cbn::svc::testing
