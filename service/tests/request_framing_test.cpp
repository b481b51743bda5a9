// Requests whose head or framing could hurt the service or confuse a proxy
// in front of it: oversized header blocks, slow ones, conflicting lengths
// and compressed bodies. Each is refused before its body is read, and the
// connection ends with the answer.
#include "test_support.h"

namespace cbn::svc::testing {
namespace {

class RequestFramingTest : public ServiceTest {
 protected:
  Settings settings() const override {
    Settings s = ServiceTest::settings();
    s.head_deadline = std::chrono::seconds(1);
    return s;
  }

  static std::string fields(std::size_t count, std::size_t value_bytes) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
      out += "X-Filler-" + std::to_string(i) + ": " + std::string(value_bytes, 'v') + "\r\n";
    }
    return out;
  }
};

TEST_F(RequestFramingTest, HeaderBlocksAreCappedInSizeAndFieldCount) {
  struct Case {
    std::string what;
    std::string extra;
    int status;
  };
  const std::vector<Case> cases = {
      {"100 fields", fields(97, 10), 404},  // with Host, Connection and User-Agent
      {"101 fields", fields(98, 10), 431},
      {"60 KiB", fields(12, 5000), 404},
      {"70 KiB in lines of 5 KB", fields(14, 5000), 431},
      // One connection streaming header lines must not grow the service.
      {"8 MiB", fields(8 * 256, 4000), 431},
  };
  for (const auto& c : cases) {
    RawConnection conn(service->port());
    conn.send("GET /api/nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nUser-Agent: t\r\n" + c.extra +
              "\r\n");
    const auto r = conn.read_response();
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.head;
    if (c.status == 431) {
      EXPECT_EQ(json::parse(r.body, nullptr, false)["code"], "headers_too_large") << c.what;
      EXPECT_TRUE(conn.closed_by_server()) << c.what;
    }
  }
  EXPECT_EQ(get("/api/auth/profile", "none")->status, 401) << "the service still answers";
}

TEST_F(RequestFramingTest, AHeaderBlockThatArrivesTooSlowlyIsAnsweredAndClosed) {
  RawConnection conn(service->port());
  ASSERT_TRUE(conn.send("GET /api/auth/profile HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  // The rest never comes; the service gives up on its own clock.
  const auto r = conn.read_response();
  EXPECT_EQ(r.status, 408) << r.head;
  EXPECT_TRUE(conn.closed_by_server());
}

TEST_F(RequestFramingTest, AmbiguousLengthsAndCompressedBodiesAreRefusedAndNothingIsStored) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string upload = "/api/mindmaps/" + vault + "/upload";
  const std::string body = "sealed bytes";
  struct Case {
    std::string what;
    std::string headers;
    int status;
  };
  const std::string n = std::to_string(body.size());
  const std::vector<Case> cases = {
      {"two lengths", "Content-Length: " + n + "\r\nContent-Length: 4\r\n", 400},
      {"length and chunked", "Content-Length: " + n + "\r\nTransfer-Encoding: chunked\r\n", 400},
      {"length not a number", "Content-Length: 12abc\r\n", 400},
      {"unknown transfer coding", "Transfer-Encoding: gzip, chunked\r\n", 400},
      {"gzip", "Content-Length: " + n + "\r\nContent-Encoding: gzip\r\n", 415},
      {"deflate", "Content-Length: " + n + "\r\nContent-Encoding: deflate\r\n", 415},
      {"br", "Content-Length: " + n + "\r\nContent-Encoding: br\r\n", 415},
  };
  for (const auto& c : cases) {
    RawConnection conn(service->port());
    conn.send("POST " + upload + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + alice.access_token +
              "\r\nContent-Type: application/octet-stream\r\n" + c.headers + "\r\n" + body);
    const auto r = conn.read_response();
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.head << r.body;
    EXPECT_NE(r.head.find("Connection: close"), std::string::npos) << c.what;
    EXPECT_TRUE(conn.closed_by_server()) << c.what;
  }
  EXPECT_EQ(parse(get("/api/mindmaps/" + vault + "/versions", alice.access_token)), json::array());

  // The same length given twice is one length; identity is no compression.
  RawConnection plain(service->port());
  plain.send("POST " + upload + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + alice.access_token +
             "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + n + "\r\nContent-Length: " + n +
             "\r\nContent-Encoding: identity\r\n\r\n" + body);
  const auto ok = plain.read_response();
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(get("/api/mindmaps/" + vault + "/blob", alice.access_token)->body, body);
}

TEST_F(RequestFramingTest, KeepAliveStillCarriesSeveralRequests) {
  RawConnection conn(service->port());
  const std::string req = "GET /api/auth/profile HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Two requests in one write, then a third: every one is answered in order.
  ASSERT_TRUE(conn.send(req + req));
  EXPECT_EQ(conn.read_response().status, 401);
  EXPECT_EQ(conn.read_response().status, 401);
  ASSERT_TRUE(conn.send(req));
  EXPECT_EQ(conn.read_response().status, 401);
}

TEST_F(RequestFramingTest, AListSharedBetweenAnswersGoesOutWholeEachTime) {
  Account alice = sign_up("alice");
  for (int i = 0; i < 3; ++i) create_vault(alice);
  const std::string list = get("/api/mindmaps", alice.access_token)->body;
  ASSERT_EQ(json::parse(list).size(), 3u);

  // The second and later answers come from the one stored encoding; a HEAD
  // among them tells its length and sends none of it.
  RawConnection conn(service->port());
  const std::string auth = "Host: 127.0.0.1\r\nAuthorization: Bearer " + alice.access_token + "\r\n\r\n";
  ASSERT_TRUE(conn.send("GET /api/mindmaps HTTP/1.1\r\n" + auth + "HEAD /api/mindmaps HTTP/1.1\r\n" + auth +
                        "GET /api/mindmaps HTTP/1.1\r\n" + auth));
  const auto first = conn.read_response();
  const auto head = conn.read_response(true);
  const auto second = conn.read_response();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, list);
  EXPECT_EQ(head.status, 200);
  EXPECT_NE(head.head.find("Content-Length: " + std::to_string(list.size()) + "\r\n"), std::string::npos) << head.head;
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, list);
}

}  // namespace
}  // namespace cbn::svc::testing
