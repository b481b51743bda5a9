#pragma once
// Puts the service together over one data folder (and, when configured, a
// shared database): stores, domain, HTTP.
#include <memory>

#include "app/periodic_task.h"
#include "config/settings.h"
#include "domain/accounts.h"
#include "domain/attachments.h"
#include "domain/feedback.h"
#include "domain/oidc.h"
#include "domain/oidc_fetch.h"
#include "domain/publications.h"
#include "domain/shares.h"
#include "domain/unlock_methods.h"
#include "domain/vaults.h"
#include "http/api.h"
#include "http/oidc_api.h"
#include "http/server.h"
#include "store/files/file_object_store.h"
#include "store/postgres/postgres_stores.h"
#include "store/s3/s3_object_store.h"
#include "store/sqlite/sqlite_metadata_store.h"
#include "store/sqlite/sqlite_support_store.h"
#include "util/clock.h"

namespace cbn::svc {

// What tests change beyond the settings.
struct ServiceTuning {
  const Clock* clock = nullptr;  // the system clock when null
  LoginLimits login_limits;
  RateWindow registrations_per_address = AccountsConfig{}.registrations_per_address;
  unsigned hash_iterations = 20000;
  FeedbackLimits feedback_limits;
  // Token lookups on their way to PostgreSQL at once (pg::TokenLookups).
  std::size_t token_batches_in_flight = pg::kTokenBatchesInFlight;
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
  // One of the two holds the metadata; the references below point into it.
  std::unique_ptr<SqliteMetadataStore> sqlite_meta_;
  std::unique_ptr<PostgresStores> pg_;
  MetadataStore* meta_ = nullptr;
  PublishingStore* publishing_ = nullptr;
  SharingStore* sharing_ = nullptr;
  // Support messages and notifications: in the SQLite file through
  // connections of their own, or in the PostgreSQL store.
  std::unique_ptr<SqliteSupportStore> sqlite_support_;
  FeedbackStore* feedback_store_ = nullptr;
  OidcStore* oidc_store_ = nullptr;
  SupportStore* support_store_ = nullptr;
  NotificationStore* notification_store_ = nullptr;
  std::unique_ptr<ObjectStore> objects_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<UnlockMethods> unlock_methods_;
  std::unique_ptr<Vaults> vaults_;
  std::unique_ptr<Attachments> attachments_;
  std::unique_ptr<Publications> publications_;
  std::unique_ptr<Shares> shares_;
  std::unique_ptr<SupportMessages> support_;
  std::unique_ptr<Notifications> notifications_;
  std::unique_ptr<FileObjectStore> feedback_files_;
  std::unique_ptr<Feedback> feedback_;
  HttpOidcFetch oidc_fetch_;
  std::unique_ptr<Oidc> oidc_;
  std::unique_ptr<http::Api> api_;
  std::unique_ptr<http::OidcApi> oidc_api_;
  std::unique_ptr<http::Server> server_;
  std::unique_ptr<PeriodicTask> sweeper_;
};

// The server's own secret (for made-up salts), made on first start and kept
// in the data folder readable by the owner only.
std::string load_or_create_secret(const std::filesystem::path& data_dir);

}  // namespace cbn::svc
