#pragma once
// Shared pieces of the service tests: temporary folders, values of the
// shapes the web app sends, and a real server on a free loopback port.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/service_app.h"
#include "common/base64.h"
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

inline json parse(const httplib::Result& r) {
  if (!r) return json();
  return json::parse(r->body, nullptr, false);
}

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

  void start() {
    ServiceTuning t;
    t.clock = &clock;
    t.hash_iterations = 1000;
    t.login_limits = {5, 12, 15 * 60};
    service = std::make_unique<RunningService>(data.path(), settings(), t);
  }
  void restart() {
    service.reset();
    start();
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", service->port());
    c.set_read_timeout(10);
    return c;
  }

  httplib::Headers bearer(const std::string& token) const { return {{"Authorization", "Bearer " + token}}; }

  httplib::Result get(const std::string& path, const std::string& token) {
    return client().Get(path.c_str(), bearer(token));
  }
  httplib::Result post(const std::string& path, const json& body, const std::string& token = {}) {
    return client().Post(path.c_str(), token.empty() ? httplib::Headers{} : bearer(token), body.dump(),
                         "application/json");
  }
  httplib::Result put(const std::string& path, const json& body, const std::string& token) {
    return client().Put(path.c_str(), bearer(token), body.dump(), "application/json");
  }
  httplib::Result patch(const std::string& path, const json& body, const std::string& token) {
    return client().Patch(path.c_str(), bearer(token), body.dump(), "application/json");
  }
  httplib::Result del(const std::string& path, const std::string& token) {
    return client().Delete(path.c_str(), bearer(token));
  }
  httplib::Result post_bytes(const std::string& path, const std::string& bytes, const std::string& token,
                             const std::string& type = "application/octet-stream") {
    return client().Post(path.c_str(), bearer(token), bytes, type.c_str());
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

  TempDir data;
  std::unique_ptr<RunningService> service;
};

}  // namespace cbn::svc::testing
