#pragma once
// Puts the service together over one data folder: stores, domain, HTTP.
#include <memory>

#include "app/periodic_task.h"
#include "config/settings.h"
#include "domain/accounts.h"
#include "domain/attachments.h"
#include "domain/publications.h"
#include "domain/shares.h"
#include "domain/unlock_methods.h"
#include "domain/vaults.h"
#include "http/api.h"
#include "http/server.h"
#include "store/files/file_object_store.h"
#include "store/s3/s3_object_store.h"
#include "store/sqlite/sqlite_metadata_store.h"
#include "util/clock.h"

namespace cbn::svc {

// What tests change beyond the settings.
struct ServiceTuning {
  const Clock* clock = nullptr;  // the system clock when null
  LoginLimits login_limits;
  unsigned hash_iterations = 20000;
};

class ServiceApp {
 public:
  explicit ServiceApp(Settings settings, ServiceTuning tuning = {});
  ~ServiceApp();
  // Binds the socket; answers the port, or -1 when it cannot be bound.
  int bind();
  void run();
  void stop();

 private:
  void sweep_objects();
  Settings settings_;
  SystemClock system_clock_;
  std::unique_ptr<SqliteMetadataStore> meta_;
  std::unique_ptr<ObjectStore> objects_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<UnlockMethods> unlock_methods_;
  std::unique_ptr<Vaults> vaults_;
  std::unique_ptr<Attachments> attachments_;
  std::unique_ptr<Publications> publications_;
  std::unique_ptr<Shares> shares_;
  std::unique_ptr<http::Api> api_;
  std::unique_ptr<http::Server> server_;
  std::unique_ptr<PeriodicTask> sweeper_;
};

// The server's own secret (for made-up salts), made on first start and kept
// in the data folder readable by the owner only.
std::string load_or_create_secret(const std::filesystem::path& data_dir);

}  // namespace cbn::svc
