/*
 * Turns the raw settings into checked origins or a single error, stopping at the first bad value.
 * Each address goes through web_origin_of, and only its result is stored, so connect_origins()
 * works on values that have already passed.
 */
#include "lib/host_settings.h"

#include <algorithm>
#include <cstdlib>

#include "lib/content_policy.h"

namespace cbn::desktop {

std::vector<std::string> HostSettings::connect_origins() const {
  // Seeding the list with the service makes the search below also drop a store equal to it.
  std::vector<std::string> out{service_origin};
  for (const std::string& origin : object_store_origins) {
    if (std::find(out.begin(), out.end(), origin) == out.end()) out.push_back(origin);
  }
  return out;
}

HostSettingsResult read_host_settings(const SettingLookup& lookup, std::string_view built_in_service_origin) {
  const auto refuse = [](std::string_view setting, std::string_view value) {
    return HostSettingsResult{std::nullopt,
                              std::string(setting) + " is not an http or https origin: " + std::string(value)};
  };
  HostSettings settings;
  std::string service = lookup(kServiceOriginSetting).value_or("");
  // Remembered so that the error blames the setting only when it supplied the address.
  const bool given = !service.empty();
  if (!given) service = std::string(built_in_service_origin);
  const auto origin = web_origin_of(service);
  if (!origin) return refuse(given ? kServiceOriginSetting : std::string_view("the built-in service address"), service);
  settings.service_origin = *origin;

  const std::string stores = lookup(kObjectStoreOriginsSetting).value_or("");
  std::size_t at = 0;
  while (at < stores.size()) {
    const std::size_t start = stores.find_first_not_of(" \t\n,", at);
    if (start == std::string::npos) break;
    // After the last item find_first_of gives npos, which min cuts to the length: "a, b" yields
    // [0,1) and [3,4).
    const std::size_t end = std::min(stores.find_first_of(" \t\n,", start), stores.size());
    const std::string item = stores.substr(start, end - start);
    const auto store_origin = web_origin_of(item);
    if (!store_origin) return refuse(kObjectStoreOriginsSetting, item);
    // Compared in the form web_origin_of returns, so differing spellings of one origin count once.
    if (std::find(settings.object_store_origins.begin(), settings.object_store_origins.end(), *store_origin) ==
        settings.object_store_origins.end()) {
      settings.object_store_origins.push_back(*store_origin);
    }
    at = end;
  }
  return {std::move(settings), ""};
}

SettingLookup environment_settings() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

}  // namespace cbn::desktop
