/*
 * Puts the service together from its settings and runs it. The constructor works upwards: first
 * the stores, then the domain services that use them, then the HTTP layer, and last the periodic
 * sweep. PostgreSQL is used when a database URL is set and SQLite otherwise; from there on the
 * code sees only store pointers and need not know which was chosen. Binding, running and stopping
 * are passed on to the server, with bind also giving sign-in its default origin.
 */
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

// Answers the secret kept in the data folder, creating it on the first start. Throws when the file
// can be neither created nor used.
std::string load_or_create_secret(const fs::path& data_dir) {
  const fs::path file = data_dir / "server-secret";
  // O_EXCL makes the test for existence and the creation one step: of two processes starting
  // together, one creates the file and the other gets EEXIST.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string secret = random_hex(32);
    // A short write counts as a failure, and fsync has the secret on disk before anything relies
    // on it.
    const bool ok =
        ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // Without the removal, the next start would find the partial file and take the reading path
    // instead of creating a new secret.
    if (!ok) {
      fs::remove(file);
      throw std::runtime_error("cannot write " + file.string());
    }
    return secret;
  }
  // An existing file is the normal case on later starts; any other error ends the start.
  if (errno != EEXIST) throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
  ::chmod(file.c_str(), 0600);
  std::ifstream in(file);
  std::string secret;
  std::getline(in, secret);
  // A short secret is refused, not silently replaced by a new one.
  if (secret.size() < 32) throw std::runtime_error(file.string() + " is damaged");
  return secret;
}

ServiceApp::ServiceApp(Settings settings, ServiceTuning tuning) : settings_(std::move(settings)) {
  // Checked first, so a wrong web folder fails before any folder or database is created.
  if (settings_.web_dir && !fs::is_directory(*settings_.web_dir)) {
    throw std::runtime_error("the web app folder " + settings_.web_dir->string() + " does not exist");
  }
  fs::create_directories(settings_.data_dir);
  ::chmod(settings_.data_dir.c_str(), 0700);
  // The services and a callback below keep using this clock, so one supplied through the tuning
  // must outlive the app.
  const Clock& clock = tuning.clock ? *tuning.clock : system_clock_;
  // One database connection for every thread that may run a handler.
  const std::size_t threads = http::store_users(settings_);

  std::string secret;
  AccountsConfig ac;
  // Both branches must set every store pointer and the secret, since the code after them uses
  // these without asking which database runs. The pointers do not own; the unique_ptr members do.
  if (!settings_.database_url.empty()) {
    pg_ = std::make_unique<PostgresStores>(settings_.database_url, threads + 2, tuning.token_batches_in_flight);
    meta_ = &pg_->meta;
    publishing_ = &pg_->publishing;
    sharing_ = &pg_->sharing;
    // Every instance answers an unknown name with the same made-up salt.
    secret = pg_->shared.shared_setting("server-secret", random_hex(32));
    // Set only here: with SQLite these two fields keep their defaults.
    ac.shared_login_failures = &pg_->shared;
    ac.shared_rate_events = &pg_->shared;
    feedback_store_ = &pg_->feedback;
    oidc_store_ = &pg_->oidc;
    support_store_ = &pg_->support;
    notification_store_ = &pg_->support;
  } else {
    // One object serves five of the store pointers. Support messages and notifications share a
    // second object on the same database file.
    sqlite_meta_ = std::make_unique<SqliteMetadataStore>(settings_.data_dir / "cobaltnest.db", threads + 2);
    meta_ = sqlite_meta_.get();
    publishing_ = sqlite_meta_.get();
    sharing_ = sqlite_meta_.get();
    feedback_store_ = sqlite_meta_.get();
    oidc_store_ = sqlite_meta_.get();
    sqlite_support_ = std::make_unique<SqliteSupportStore>(settings_.data_dir / "cobaltnest.db", threads + 2);
    support_store_ = sqlite_support_.get();
    notification_store_ = sqlite_support_.get();
    secret = load_or_create_secret(settings_.data_dir);
  }
  // Chosen independently of the database, so either database can go with local files or S3. The S3
  // store still gets a spool folder under the data folder.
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

  // The settings have to be complete before Accounts is built from them.
  ac.access_ttl_s = settings_.access_token_ttl_s;
  ac.refresh_ttl_s = settings_.refresh_token_ttl_s;
  ac.hash_iterations = tuning.hash_iterations;
  ac.login_limits = tuning.login_limits;
  ac.registrations_per_address = tuning.registrations_per_address;
  // The secret is moved away here and must not be read afterwards.
  accounts_ = std::make_unique<Accounts>(*meta_, *objects_, clock, std::move(secret), ac);
  unlock_methods_ = std::make_unique<UnlockMethods>(*meta_, clock);
  vaults_ = std::make_unique<Vaults>(*meta_, *objects_, clock, settings_.max_upload_bytes);
  attachments_ = std::make_unique<Attachments>(*meta_, *objects_, clock, settings_.max_upload_bytes);
  publications_ = std::make_unique<Publications>(*meta_, *publishing_, *objects_, clock, settings_.max_upload_bytes);
  shares_ = std::make_unique<Shares>(*meta_, *sharing_, *objects_, clock, settings_.max_upload_bytes);
  // Feedback files stay apart from the vault objects (and their sweep).
  feedback_files_ = std::make_unique<FileObjectStore>(settings_.data_dir / "feedback");
  // The last argument is null with SQLite, which has no store shared between instances.
  feedback_ = std::make_unique<Feedback>(*feedback_store_, *feedback_files_, clock, tuning.feedback_limits,
                                         pg_ ? &pg_->shared : nullptr);
  // The callback looks feedback_ up when it runs, so it is registered only once that member is
  // set.
  accounts_->on_account_deleted([this](const std::string& user_id) { feedback_->forget_user(user_id); });
  api_ = std::make_unique<http::Api>(*accounts_, *unlock_methods_, *vaults_, *attachments_, *publications_, *shares_,
                                     *feedback_, settings_.max_json_bytes, settings_.public_url);
  SupportConfig support;
  // Without a key file, the public key keeps its default value.
  if (settings_.support_public_key_file) {
    support.public_key = read_support_public_key(settings_.support_public_key_file->string());
  }
  support.admin_token_sha256 = settings_.support_admin_token_sha256;
  support_ = std::make_unique<SupportMessages>(*support_store_, clock, std::move(support));
  notifications_ = std::make_unique<Notifications>(*notification_store_, *support_store_, clock);
  api_->attach_support(*support_, *notifications_);
  OidcConfig oc;
  oc.public_origin = settings_.public_url;
  for (const auto& p : settings_.oidc_providers) {
    oc.providers.push_back({p.id, p.display_name, p.issuer, p.client_id, p.client_secret});
  }
  oidc_ = std::make_unique<Oidc>(*oidc_store_, *accounts_, clock, oidc_fetch_, std::move(oc));
  // An account without a password proves itself by a recent sign-in with its provider.
  accounts_->set_reauth_check([this, c = &clock](const std::string& user_id, const std::string&) {
    // A DomainError counts as no proof, so the check answers false. Other exceptions pass through
    // to the caller.
    try {
      return federated_reproof(*oidc_store_, *c, user_id);
    } catch (const DomainError&) {
      return false;
    }
  });
  oidc_api_ = std::make_unique<http::OidcApi>(*oidc_, *accounts_, settings_.max_json_bytes);
  server_ = std::make_unique<http::Server>(settings_, http::api_routes(*api_, *oidc_api_));

  // PeriodicTask waits a full interval before its first job, so this call makes the first sweep
  // happen at start. It finishes before the thread exists, so the two cannot overlap.
  sweep_objects();
  sweeper_ = std::make_unique<PeriodicTask>(settings_.orphan_sweep_interval, [this] { sweep_objects(); });
}

// Runs in the constructor and later on the sweeper's thread. Catching here lets the app start
// despite a failed sweep, and keeps an exception from leaving the thread, which would end the
// process.
void ServiceApp::sweep_objects() {
  try {
    const std::size_t removed = sweep_unreferenced_objects(*meta_, *objects_, settings_.orphan_min_age);
    if (removed > 0) std::fprintf(stderr, "removed %zu stored objects that no record names\n", removed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: sweeping stored objects: %s\n", e.what());
  }
}

ServiceApp::~ServiceApp() = default;

// Answers the server's port. The default origin is set here and not in the constructor because it
// needs that port; a result of zero or less leaves it alone.
int ServiceApp::bind() {
  const int port = server_->bind();
  if (port > 0) {
    const bool v6 = settings_.host.find(':') != std::string::npos;
    oidc_->set_default_public_origin("http://" + (v6 ? "[" + settings_.host + "]" : settings_.host) + ":" +
                                     std::to_string(port));
  }
  return port;
}
void ServiceApp::run() { server_->run(); }
void ServiceApp::stop() { server_->stop(); }

}  // namespace cbn::svc
