#include "app/service_app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "domain/object_sweep.h"
#include "util/crypto.h"

namespace cbn::svc {

namespace fs = std::filesystem;

std::string load_or_create_secret(const fs::path& data_dir) {
  const fs::path file = data_dir / "server-secret";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string secret = random_hex(32);
    const bool ok =
        ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
      fs::remove(file);
      throw std::runtime_error("cannot write " + file.string());
    }
    return secret;
  }
  if (errno != EEXIST) throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
  ::chmod(file.c_str(), 0600);
  std::ifstream in(file);
  std::string secret;
  std::getline(in, secret);
  if (secret.size() < 32) throw std::runtime_error(file.string() + " is damaged");
  return secret;
}

ServiceApp::ServiceApp(Settings settings, ServiceTuning tuning) : settings_(std::move(settings)) {
  if (settings_.web_dir && !fs::is_directory(*settings_.web_dir)) {
    throw std::runtime_error("the web app folder " + settings_.web_dir->string() + " does not exist");
  }
  fs::create_directories(settings_.data_dir);
  ::chmod(settings_.data_dir.c_str(), 0700);
  const Clock& clock = tuning.clock ? *tuning.clock : system_clock_;
  // One database connection for every thread that may run a handler.
  const std::size_t threads = http::store_users(settings_);

  meta_ = std::make_unique<SqliteMetadataStore>(settings_.data_dir / "cobaltnest.db", threads + 2);
  if (settings_.s3_bucket.empty()) {
    objects_ = std::make_unique<FileObjectStore>(settings_.data_dir / "objects");
  } else {
    S3Settings s3;
    s3.endpoint = settings_.s3_endpoint;
    s3.bucket = settings_.s3_bucket;
    s3.region = settings_.s3_region;
    s3.access_key = settings_.s3_access_key;
    s3.secret_key = settings_.s3_secret_key;
    objects_ = std::make_unique<S3ObjectStore>(s3, settings_.data_dir / "s3-spool", clock);
  }

  AccountsConfig ac;
  ac.access_ttl_s = settings_.access_token_ttl_s;
  ac.refresh_ttl_s = settings_.refresh_token_ttl_s;
  ac.hash_iterations = tuning.hash_iterations;
  ac.login_limits = tuning.login_limits;
  accounts_ = std::make_unique<Accounts>(*meta_, *objects_, clock, load_or_create_secret(settings_.data_dir), ac);
  unlock_methods_ = std::make_unique<UnlockMethods>(*meta_, clock);
  vaults_ = std::make_unique<Vaults>(*meta_, *objects_, clock, settings_.max_upload_bytes);
  attachments_ = std::make_unique<Attachments>(*meta_, *objects_, clock, settings_.max_upload_bytes);
  publications_ = std::make_unique<Publications>(*meta_, *meta_, *objects_, clock, settings_.max_upload_bytes);
  shares_ = std::make_unique<Shares>(*meta_, *meta_, *objects_, clock, settings_.max_upload_bytes);
  api_ = std::make_unique<http::Api>(*accounts_, *unlock_methods_, *vaults_, *attachments_, *publications_, *shares_,
                                     settings_.max_json_bytes);
  server_ = std::make_unique<http::Server>(settings_, http::api_routes(*api_));

  sweep_objects();
  sweeper_ = std::make_unique<PeriodicTask>(settings_.orphan_sweep_interval, [this] { sweep_objects(); });
}

void ServiceApp::sweep_objects() {
  try {
    const std::size_t removed = sweep_unreferenced_objects(*meta_, *objects_, settings_.orphan_min_age);
    if (removed > 0) std::fprintf(stderr, "removed %zu stored objects that no record names\n", removed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: sweeping stored objects: %s\n", e.what());
  }
}

ServiceApp::~ServiceApp() = default;

int ServiceApp::bind() { return server_->bind(); }
void ServiceApp::run() { server_->run(); }
void ServiceApp::stop() { server_->stop(); }

}  // namespace cbn::svc
