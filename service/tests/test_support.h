#pragma once
// Shared pieces of the service tests: temporary folders, values of the
// shapes the web app sends, and a real server on a free loopback port.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/service_app.h"
#include "common/base64.h"
#include "store/postgres/database.h"
#include "store/sqlite/database.h"
#include "test_client.h"
#include "util/clock.h"
#include "util/crypto.h"

namespace cbn::svc::testing {

using nlohmann::json;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cbn-svc-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// With CBN_TEST_DATABASE=postgresql://... every test gets a schema of its
// own in that database (dropped afterwards), so the service tests run
// against PostgreSQL; without it url() is empty and they use SQLite.
class TestDatabase {
 public:
  TestDatabase() {
    const char* base = std::getenv("CBN_TEST_DATABASE");
    if (!base || !*base) return;
    base_ = base;
    schema_ = "t_" + random_hex(8);
    pg::Connection(base_).exec("CREATE SCHEMA " + schema_);
    url_ = base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
  }
  ~TestDatabase() {
    if (schema_.empty()) return;
    try {
      pg::Connection(base_).exec("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (...) {
    }
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;
  static bool enabled() {
    const char* base = std::getenv("CBN_TEST_DATABASE");
    return base && *base;
  }
  const std::string& url() const { return url_; }

 private:
  std::string base_, schema_, url_;
};

// Base64 of n random bytes: stands for a key or ciphertext of that size.
inline std::string b64(std::size_t n) { return base64_encode(random_bytes(n)); }

struct Envelope {
  std::string eph_classical_public = b64(32);
  std::string eph_pq_ciphertext = b64(1088);
  std::string wrapped_dek = b64(60);
};

inline json vault_body(const Envelope& e = {}) {
  return {{"title_encrypted", b64(40)},
          {"eph_classical_public", e.eph_classical_public},
          {"eph_pq_ciphertext", e.eph_pq_ciphertext},
          {"wrapped_dek", e.wrapped_dek}};
}

struct Account {
  std::string username;
  std::string auth_token = random_hex(32);
  std::string salt = b64(16);
  std::string access_token;
  std::string refresh_token;
};

inline json register_body(const Account& a) {
  return {{"username", a.username},
          {"auth_token", a.auth_token},
          {"argon2_salt", a.salt},
          {"argon2_params", {{"m_cost", 65536}, {"t_cost", 3}, {"p_cost", 4}}},
          {"classical_public_key", b64(32)},
          {"pq_public_key", b64(1184)},
          {"classical_priv_encrypted", b64(60)},
          {"pq_priv_encrypted", b64(2428)}};
}

// base with the keys of patch put over it.
inline json with(json base, const json& patch) {
  base.merge_patch(patch);
  return base;
}

inline json parse(const Result& r) {
  if (!r) return json();
  return json::parse(r->body, nullptr, false);
}

// One plain TCP connection, for requests an HTTP client library will not
// send: bodies in parts, odd headers. Reads give up after ten seconds so a
// broken server fails the test instead of hanging it.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      throw std::runtime_error("connect failed");
    }
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the server has closed its side.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // One response (headers and a Content-Length body, none for a HEAD); an
  // empty status when the connection ended first.
  struct Response {
    int status = 0;
    std::string head;
    std::string body;
  };
  Response read_response(bool head_only = false) {
    Response r;
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return r;
    }
    r.head = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    if (r.head.rfind("HTTP/1.1 ", 0) == 0) r.status = std::stoi(r.head.substr(9, 3));
    std::size_t length = 0;
    const auto at = r.head.find("Content-Length: ");
    if (at != std::string::npos && !head_only) length = std::stoul(r.head.substr(at + 16));
    while (buffer_.size() < length) {
      if (!fill()) break;
    }
    r.body = buffer_.substr(0, length);
    buffer_.erase(0, r.body.size());
    return r;
  }
  // True when the server closed the connection (after what it answered).
  bool closed_by_server() {
    while (fill()) {
    }
    return last_read_ == 0;
  }

 private:
  bool fill() {
    char chunk[4096];
    last_read_ = ::recv(fd_, chunk, sizeof chunk, 0);
    if (last_read_ <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(last_read_));
    return true;
  }
  int fd_ = -1;
  ssize_t last_read_ = 1;
  std::string buffer_;
};

// The service in this process, on a free port, over its own data folder.
class RunningService {
 public:
  RunningService(const std::filesystem::path& data, Settings settings, ServiceTuning tuning)
      : settings_(std::move(settings)) {
    settings_.host = "127.0.0.1";
    settings_.port = 0;
    settings_.data_dir = data;
    settings_.threads = 8;
    settings_.log_requests = false;
    app_ = std::make_unique<ServiceApp>(settings_, tuning);
    port_ = app_->bind();
    if (port_ <= 0) throw std::runtime_error("bind failed");
    thread_ = std::thread([this] { app_->run(); });
  }
  ~RunningService() {
    app_->stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  Settings settings_;
  std::unique_ptr<ServiceApp> app_;
  int port_ = 0;
  std::thread thread_;
};

// A test with one service and an HTTP client to it.
class ServiceTest : public ::testing::Test {
 protected:
  ManualClock clock{1'800'000'000LL * 1000000};

  void SetUp() override { start(); }

  virtual Settings settings() const {
    Settings s;
    s.max_upload_bytes = 256 * 1024;
    s.max_json_bytes = 64 * 1024;
    s.allowed_origins = {"cbn://app", "http://localhost:5173"};
    return s;
  }

  // Limits a test changes.
  virtual void tune(ServiceTuning& t) const { static_cast<void>(t); }

  void start() {
    ServiceTuning t;
    t.clock = &clock;
    t.hash_iterations = 1000;
    t.login_limits = {5, 12, 15 * 60};
    // Tests make many accounts from one address.
    t.registrations_per_address = {50, 60 * 60};
    tune(t);
    Settings s = settings();
    if (s.database_url.empty()) s.database_url = database.url();
    service = std::make_unique<RunningService>(data.path(), s, t);
  }
  void restart() {
    service.reset();
    start();
  }

  HttpClient client() const {
    HttpClient c("127.0.0.1", service->port());
    c.set_read_timeout(10);
    return c;
  }

  Headers bearer(const std::string& token) const { return {{"Authorization", "Bearer " + token}}; }

  Result get(const std::string& path, const std::string& token) { return client().get(path, bearer(token)); }
  Result post(const std::string& path, const json& body, const std::string& token = {}) {
    return client().post(path, token.empty() ? Headers{} : bearer(token), body.dump(), "application/json");
  }
  Result put(const std::string& path, const json& body, const std::string& token) {
    return client().put(path, bearer(token), body.dump(), "application/json");
  }
  Result patch(const std::string& path, const json& body, const std::string& token) {
    return client().patch(path, bearer(token), body.dump(), "application/json");
  }
  Result del(const std::string& path, const std::string& token) { return client().del(path, bearer(token)); }
  Result del(const std::string& path, const json& body, const std::string& token) {
    return client().del(path, bearer(token), body.dump(), "application/json");
  }
  Result post_bytes(const std::string& path, const std::string& bytes, const std::string& token,
                    const std::string& type = "application/octet-stream") {
    return client().post(path, bearer(token), bytes, type);
  }

  // Registers and signs in a new account.
  Account sign_up(const std::string& username) {
    Account a;
    a.username = username;
    auto r = post("/api/auth/register", register_body(a));
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    log_in(a);
    return a;
  }
  void log_in(Account& a) {
    auto r = post("/api/auth/login", {{"username", a.username}, {"auth_token", a.auth_token}});
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    const json j = parse(r);
    a.access_token = j.at("access_token");
    a.refresh_token = j.at("refresh_token");
  }
  std::string create_vault(const Account& a, const Envelope& e = {}) {
    auto r = post("/api/mindmaps", vault_body(e), a.access_token);
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    return parse(r).value("id", "");
  }

  // Rows straight from the database the service keeps its metadata in
  // (the SQLite file or the test's PostgreSQL schema). `?` marks a
  // parameter; every value comes as text, NULL as nothing.
  using Row = std::vector<std::optional<std::string>>;
  std::vector<Row> stored_rows(const std::string& sql, const std::vector<std::string>& params = {}) const {
    std::vector<Row> out;
    if (database.url().empty()) {
      sqlite::Connection c((data.path() / "cobaltnest.db").string());
      auto st = c.prepare(sql);
      for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i + 1), params[i]);
      while (st.step()) {
        Row row;
        for (int col = 0; col < st.columns(); ++col) row.push_back(st.optional_text(col));
        out.push_back(std::move(row));
      }
      return out;
    }
    std::string numbered;
    int n = 0;
    for (char ch : sql) numbered += ch == '?' ? "$" + std::to_string(++n) : std::string(1, ch);
    pg::Connection c(database.url());
    auto r = c.query(numbered, std::vector<pg::Param>(params.begin(), params.end()));
    for (int i = 0; i < r.rows(); ++i) {
      Row row;
      for (int col = 0; col < r.columns(); ++col) row.push_back(r.optional_text(i, col));
      out.push_back(std::move(row));
    }
    return out;
  }
  // The one value of a query that answers one (a count, an id), or "" when it answers no row.
  std::string stored_value(const std::string& sql, const std::vector<std::string>& params = {}) const {
    auto rows = stored_rows(sql, params);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0].value_or("");
  }

  TempDir data;
  TestDatabase database;
  std::unique_ptr<RunningService> service;
};

}  // namespace cbn::svc::testing
