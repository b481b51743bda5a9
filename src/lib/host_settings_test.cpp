/*
 * Feeds read_host_settings from in-memory maps instead of the process environment and checks the
 * origins or the exact error text. Accepted cases are compared through connect_origins(), so order
 * and duplicates count as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/host_settings.h"

namespace cbn::desktop {
namespace {

// The returned lookup owns the map, so it may outlive the argument.
SettingLookup from(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(HostSettings, TheServiceAddressAndObjectStoresComeFromTheSettings) {
  struct Case {
    std::map<std::string, std::string> values;
    // Empty can stand for refusal because an accepted result holds at least the service origin.
    std::vector<std::string> origins;  // empty: refused
    std::string error;
  };
  const Case cases[] = {
      {{}, {"http://127.0.0.1:8787"}, ""},
      {{{"CBN_SERVICE_ORIGIN", ""}}, {"http://127.0.0.1:8787"}, ""},
      {{{"CBN_SERVICE_ORIGIN", "http://127.0.0.1:8790/"}}, {"http://127.0.0.1:8790"}, ""},
      {{{"CBN_SERVICE_ORIGIN", "https://Sync.Example.org/api"},
        {"CBN_OBJECT_STORE_ORIGINS",
         "https://objects.example.org, https://eu.objects.example.org:8443\thttps://objects.example.org"}},
       {"https://sync.example.org", "https://objects.example.org", "https://eu.objects.example.org:8443"},
       ""},
      {{{"CBN_OBJECT_STORE_ORIGINS", " , "}}, {"http://127.0.0.1:8787"}, ""},
      {{{"CBN_OBJECT_STORE_ORIGINS", "http://127.0.0.1:8787"}}, {"http://127.0.0.1:8787"}, ""},
      {{{"CBN_SERVICE_ORIGIN", "ftp://example.org"}},
       {},
       "CBN_SERVICE_ORIGIN is not an http or https origin: ftp://example.org"},
      {{{"CBN_OBJECT_STORE_ORIGINS", "https://*.example.org"}},
       {},
       "CBN_OBJECT_STORE_ORIGINS is not an http or https origin: https://*.example.org"},
      {{{"CBN_OBJECT_STORE_ORIGINS", "*"}}, {}, "CBN_OBJECT_STORE_ORIGINS is not an http or https origin: *"},
      {{{"CBN_OBJECT_STORE_ORIGINS", "https://ok.example.org;script-src"}},
       {},
       "CBN_OBJECT_STORE_ORIGINS is not an http or https origin: https://ok.example.org;script-src"},
  };
  for (const Case& c : cases) {
    const HostSettingsResult read = read_host_settings(from(c.values), "http://127.0.0.1:8787");
    const std::string label = ::testing::PrintToString(c.values);
    if (c.origins.empty()) {
      EXPECT_FALSE(read.settings) << label;
      EXPECT_EQ(read.error, c.error) << label;
    } else {
      // ASSERT rather than EXPECT, since the next lines dereference the settings; a failure here
      // also ends the remaining cases.
      ASSERT_TRUE(read.settings) << label << ": " << read.error;
      EXPECT_EQ(read.settings->connect_origins(), c.origins) << label;
      EXPECT_EQ(read.settings->service_origin, c.origins.front()) << label;
    }
  }
}

TEST(HostSettings, ABrokenBuiltInAddressIsRefusedToo) {
  const HostSettingsResult read = read_host_settings(from({}), "not an address");
  EXPECT_FALSE(read.settings);
  // Looks only for the offending value, leaving the rest of the wording free.
  EXPECT_NE(read.error.find("not an address"), std::string::npos);
}

}  // namespace
}  // namespace cbn::desktop
