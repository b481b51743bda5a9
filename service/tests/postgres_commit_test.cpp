// A connection to PostgreSQL that goes while COMMIT is under way: the write
// may have happened, so the object it names must stay, and the client is
// asked to try again. A proxy between the service and the database lets
// one COMMIT through and cuts the connection before its answer comes back.
// Runs when CBN_TEST_DATABASE names a database; skipped otherwise.
#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "test_support.h"

namespace cbn::svc::testing {
namespace {

// Forwards loopback connections to the database. Once armed with a trigger
// (a text the service sends as a statement's parameter), the first COMMIT
// on a connection that sent the trigger reaches the database, and that
// connection is then cut before the answer reaches the service.
class CommitCuttingProxy {
 public:
  explicit CommitCuttingProxy(int target_port) : target_port_(target_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0) {
      throw std::runtime_error("proxy: cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~CommitCuttingProxy() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    // Joined without the lock: a pump that is still passing bytes takes it.
    std::vector<std::thread> pumps;
    {
      std::lock_guard lock(mutex_);
      pumps.swap(pumps_);
    }
    for (auto& t : pumps) t.join();
  }
  int port() const { return port_; }
  void arm(const std::string& trigger) {
    std::lock_guard lock(mutex_);
    trigger_ = trigger;
  }
  int cuts() const { return cuts_; }

 private:
  // Shared by its two pumps; the last one to finish closes both ends.
  struct Link {
    int client = -1;
    int server = -1;
    std::atomic<bool> cut{false};
    ~Link() {
      ::close(client);
      ::close(server);
    }
  };

  void accept_loop() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      if (stopping_) {
        ::close(client);
        return;
      }
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<std::uint16_t>(target_port_));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      auto link = std::make_shared<Link>();
      link->client = client;
      link->server = server;
      std::lock_guard lock(mutex_);
      pumps_.emplace_back([this, link] { to_server(*link); });
      pumps_.emplace_back([this, link] { to_client(*link); });
    }
  }

  // Waits for bytes on fd; false once the proxy stops.
  bool wait_readable(int fd) {
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) return true;
    }
    return false;
  }

  void to_server(Link& link) {
    bool triggered = false;
    char buf[65536];
    while (wait_readable(link.client)) {
      const ssize_t n = ::recv(link.client, buf, sizeof buf, 0);
      if (n <= 0) break;
      const std::string_view chunk(buf, static_cast<std::size_t>(n));
      {
        std::lock_guard lock(mutex_);
        if (!trigger_.empty() && chunk.find(trigger_) != std::string_view::npos) triggered = true;
        if (triggered && chunk.find("COMMIT") != std::string_view::npos) {
          trigger_.clear();
          triggered = false;
          link.cut = true;
        }
      }
      if (::send(link.server, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    ::shutdown(link.server, SHUT_RDWR);
    ::shutdown(link.client, SHUT_RDWR);
  }

  void to_client(Link& link) {
    char buf[65536];
    while (wait_readable(link.server)) {
      const ssize_t n = ::recv(link.server, buf, sizeof buf, 0);
      if (n <= 0) break;
      if (link.cut) {
        // The database answered the COMMIT; the service never hears it.
        ++cuts_;
        break;
      }
      if (::send(link.client, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    ::shutdown(link.client, SHUT_RDWR);
    ::shutdown(link.server, SHUT_RDWR);
  }

  int target_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> cuts_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::string trigger_;
  std::vector<std::thread> pumps_;
};

class LostCommitTest : public ServiceTest {
 protected:
  void SetUp() override {
    if (!TestDatabase::enabled()) GTEST_SKIP() << "CBN_TEST_DATABASE is not set";
    // postgresql://user:password@127.0.0.1:PORT/db?options=...
    const std::string url = database.url();
    const auto at = url.find('@');
    const auto colon = url.find(':', at);
    const auto slash = url.find('/', colon);
    proxy = std::make_unique<CommitCuttingProxy>(std::stoi(url.substr(colon + 1, slash - colon - 1)));
    proxied_url = url.substr(0, colon + 1) + std::to_string(proxy->port()) + url.substr(slash) + "&sslmode=disable";
    ServiceTuning t;
    t.clock = &clock;
    t.hash_iterations = 1000;
    t.login_limits = {5, 12, 15 * 60};
    Settings s = settings();
    s.database_url = proxied_url;
    service = std::make_unique<RunningService>(data.path(), s, t);
  }
  void TearDown() override {
    service.reset();
    proxy.reset();
  }

  std::unique_ptr<CommitCuttingProxy> proxy;
  std::string proxied_url;
};

TEST_F(LostCommitTest, AnUploadWhoseCommitWasLostKeepsItsObjectAndAsksForARetry) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string files = "/api/mindmaps/" + vault + "/attachments/";
  const json slot = parse(post(files + "init",
                               {{"name", "notes.txt"}, {"content_type", "text/plain"}, {"size", 12}, {"node_id", "n"}},
                               alice.access_token));
  const std::string aid = slot["attachment_id"];

  const struct {
    const char* what;
    std::string trigger;  // a parameter of the write that names the object
    std::string path;
    std::string bytes;
    std::string read_back;
  } uploads[] = {
      {"vault content", vault + "/versions/", "/api/mindmaps/" + vault + "/upload", "sealed document",
       "/api/mindmaps/" + vault + "/blob"},
      {"attachment", "/attachments/" + aid + "_", files + aid + "/upload", "sealed bytes", ""},
  };
  for (const auto& u : uploads) {
    SCOPED_TRACE(u.what);
    const int cuts = proxy->cuts();
    proxy->arm(u.trigger);
    auto r = post_bytes(u.path, u.bytes, alice.access_token);
    ASSERT_TRUE(r);
    EXPECT_EQ(proxy->cuts(), cuts + 1) << "no COMMIT was cut";
    EXPECT_EQ(r->status, 503) << r->body;
    EXPECT_EQ(r->header("Retry-After"), "1");
    EXPECT_EQ(parse(r)["code"], "unavailable");
  }
  // Both writes did commit: what they name is there.
  auto blob = get("/api/mindmaps/" + vault + "/blob", alice.access_token);
  EXPECT_EQ(blob->status, 200) << blob->body;
  EXPECT_EQ(blob->body, "sealed document");
  auto done = post(files + aid + "/complete", {{"version_id", ""}, {"checksum_sha256", sha256_hex("sealed bytes")}},
                   alice.access_token);
  EXPECT_EQ(done->status, 200) << done->body;
  EXPECT_EQ(get(files + aid + "/content", alice.access_token)->body, "sealed bytes");
}

}  // namespace
}  // namespace cbn::svc::testing
