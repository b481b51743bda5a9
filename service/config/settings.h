#pragma once
// Command-line flags, each also readable from the environment; a flag wins
// over its variable.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cbn::svc {

// One identity provider for single sign-on. The secret comes from the
// environment only (CBN_OIDC_CLIENT_SECRET_<ID>), so it never shows in a
// process list, and is never logged.
struct OidcProviderSetting {
  std::string id;
  std::string issuer;
  std::string client_id;
  std::string display_name;
  std::string client_secret;
};

struct Settings {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> web_dir;
  std::vector<std::string> allowed_origins;
  std::int64_t access_token_ttl_s = 15 * 60;
  std::int64_t refresh_token_ttl_s = 30 * 24 * 60 * 60;
  std::uint64_t max_upload_bytes = 256ull * 1024 * 1024;
  std::size_t max_json_bytes = 1024 * 1024;
  std::size_t threads = 0;  // 0: chosen from the number of cores
  // From a request's first byte to the end of its header block.
  std::chrono::seconds head_deadline{20};
  // How long a connection may wait for its next request; an idle one holds
  // no thread.
  std::chrono::seconds keep_alive_idle{30};
  // Objects no record names are removed at start and then every interval,
  // once their last write is older than any upload could take to reach its
  // record.
  std::chrono::seconds orphan_min_age{60 * 60};
  std::chrono::seconds orphan_sweep_interval{10 * 60};
  bool log_requests = true;
  // The support team's public keys (the file the support tool writes) and
  // the SHA-256 of the token its tool signs in with; without them support
  // messaging and the support side's rows stay closed.
  std::optional<std::filesystem::path> support_public_key_file;
  std::string support_admin_token_sha256;
  std::vector<OidcProviderSetting> oidc_providers;
  // The service's origin as browsers reach it (for the providers' return
  // address); the bound address when empty.
  std::string public_url;
  // postgresql://... to keep the metadata in a database shared by several
  // instances; empty: SQLite in the data folder.
  std::string database_url;
  // Load balancers whose X-Real-IP header names the client.
  std::vector<std::string> trusted_proxies;
  // "--object-store s3://BUCKET": objects in that bucket instead of the data
  // folder. The secret key is never logged.
  std::string s3_bucket;  // empty: files under the data folder
  std::string s3_endpoint;
  std::string s3_region = "us-east-1";
  std::string s3_access_key;
  std::string s3_secret_key;
};

struct ParsedSettings {
  Settings settings;
  bool help = false;
  std::string error;  // non-empty when the command line or environment is wrong
};

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

ParsedSettings parse_settings(const std::vector<std::string>& args, const EnvLookup& env);
std::string usage_text();
// $XDG_DATA_HOME (when absolute) or ~/.local/share, plus the service's folder.
std::filesystem::path default_data_dir(const EnvLookup& env);

}  // namespace cbn::svc
