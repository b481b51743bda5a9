#pragma once
// What the host is told at start about the services the page may reach:
// the service address (scripts/run.sh passes the one it started) and the
// object-store addresses a service hands out for uploads and downloads.
// The page's content policy allows these origins and no others.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cbn::desktop {

// The environment variables the settings are read from.
inline constexpr std::string_view kServiceOriginSetting = "CBN_SERVICE_ORIGIN";
inline constexpr std::string_view kObjectStoreOriginsSetting = "CBN_OBJECT_STORE_ORIGINS";

struct HostSettings {
  std::string service_origin;
  std::vector<std::string> object_store_origins;

  // The service first, then the object stores, each once.
  std::vector<std::string> connect_origins() const;
};

// Answers the value of a setting, or none when it is not set.
using SettingLookup = std::function<std::optional<std::string>(std::string_view name)>;

struct HostSettingsResult {
  std::optional<HostSettings> settings;
  std::string error;  // when there are no settings
};

// An unset or empty service address falls back to the built-in one. Object
// stores are a list of origins separated by blanks or commas. Every value
// must be an http or https origin; a wildcard or anything else is refused
// with an error naming the setting, rather than widening the policy.
HostSettingsResult read_host_settings(const SettingLookup& lookup, std::string_view built_in_service_origin);

// The process environment as a lookup.
SettingLookup environment_settings();

}  // namespace cbn::desktop
