/*
 * Checks how command-line flags and environment variables become one settings record, without
 * touching the real environment. Each test hands parse_settings a list of arguments and a lookup
 * function built by env_of, then reads the returned settings, error text or help flag. An empty
 * error means the input was accepted, and mistakes come back as text rather than as exceptions.
 * The cases fix which source wins, how lists combine and which forms of a value are refused.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "config/settings.h"

namespace cbn::svc {
namespace {

// The lookup owns a copy of the map, so it outlives the temporary passed in. A name that is not in
// the map gives nullopt, which differs from a variable set to an empty string.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(SettingsTest, DefaultsFollowTheXdgDataDirectory) {
  auto p = parse_settings({}, env_of({{"HOME", "/home/u"}}));
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.settings.host, "127.0.0.1");
  EXPECT_EQ(p.settings.port, 8787);
  EXPECT_EQ(p.settings.data_dir, "/home/u/.local/share/cobaltnest-service");
  EXPECT_FALSE(p.settings.web_dir);
  // Fifteen minutes for access tokens; the refresh value below is 30 days of 86400 seconds.
  EXPECT_EQ(p.settings.access_token_ttl_s, 900);
  EXPECT_EQ(p.settings.refresh_token_ttl_s, 2592000);
  EXPECT_EQ(parse_settings({}, env_of({{"HOME", "/h"}, {"XDG_DATA_HOME", "/x"}})).settings.data_dir,
            "/x/cobaltnest-service");
  // A relative XDG_DATA_HOME is ignored, as the XDG base-directory rules say.
  EXPECT_EQ(parse_settings({}, env_of({{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}})).settings.data_dir,
            "/h/.local/share/cobaltnest-service");
}

// Precedence is settled for each setting on its own: a flag replaces its variable, and settings
// without a flag keep the value from the environment.
TEST(SettingsTest, FlagsWinOverTheEnvironment) {
  auto env = env_of({{"HOME", "/h"},
                     {"CBN_LISTEN", "0.0.0.0:9000"},
                     {"CBN_DATA", "/env-data"},
                     {"CBN_ALLOW_ORIGIN", "cbn://app, http://a.test"},
                     {"CBN_ACCESS_TOKEN_TTL", "60"}});
  auto from_env = parse_settings({}, env);
  EXPECT_EQ(from_env.settings.host, "0.0.0.0");
  EXPECT_EQ(from_env.settings.port, 9000);
  EXPECT_EQ(from_env.settings.data_dir, "/env-data");
  // The variable holds a comma-separated list, and the blank after the comma is not part of the
  // second origin.
  EXPECT_EQ(from_env.settings.allowed_origins, (std::vector<std::string>{"cbn://app", "http://a.test"}));
  EXPECT_EQ(from_env.settings.access_token_ttl_s, 60);

  // Both spellings are covered, the value as the next argument and the value joined with an equals
  // sign.
  auto flags = parse_settings({"--listen", "127.0.0.1:0", "--data=/flag-data", "--allow-origin", "cbn://app",
                               "--allow-origin", "http://b.test", "--web", "/web", "--refresh-token-ttl", "10"},
                              env);
  EXPECT_EQ(flags.error, "");
  EXPECT_EQ(flags.settings.port, 0);
  EXPECT_EQ(flags.settings.data_dir, "/flag-data");
  EXPECT_EQ(flags.settings.allowed_origins, (std::vector<std::string>{"cbn://app", "http://b.test"}));
  EXPECT_EQ(*flags.settings.web_dir, "/web");
  EXPECT_EQ(flags.settings.refresh_token_ttl_s, 10);
  EXPECT_EQ(flags.settings.access_token_ttl_s, 60);
}

// The port follows the last colon outside brackets, and an IPv6 host loses its brackets:
// [::1]:9000 gives ::1 and 9000.
TEST(SettingsTest, ListenAddressForms) {
  const std::vector<std::tuple<std::string, std::string, int>> good = {
      {"127.0.0.1:8787", "127.0.0.1", 8787}, {"localhost:0", "localhost", 0}, {"[::1]:9000", "::1", 9000}};
  for (const auto& [text, host, port] : good) {
    auto p = parse_settings({"--listen", text}, env_of({}));
    EXPECT_EQ(p.error, "") << text;
    EXPECT_EQ(p.settings.host, host) << text;
    EXPECT_EQ(p.settings.port, port) << text;
  }
  // In order: no colon, no host, no port, a port above 65535, letters after the digits, and no
  // colon after the bracket.
  for (const std::string bad : {"8787", ":8787", "host:", "host:99999", "host:12a", "[::1]9000"}) {
    EXPECT_NE(parse_settings({"--listen", bad}, env_of({})).error, "") << bad;
  }
}

TEST(SettingsTest, SharedDatabaseAndTrustedProxies) {
  auto p = parse_settings({"--trusted-proxy", "10.0.0.1"}, env_of({{"CBN_DATABASE", "postgresql://u:p@db:5432/cbn"},
                                                                   {"CBN_TRUSTED_PROXY", "127.0.0.1, ::1"}}));
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.settings.database_url, "postgresql://u:p@db:5432/cbn");
  // Unlike the allowed origins, proxies from flags are added after those from the environment.
  EXPECT_EQ(p.settings.trusted_proxies, (std::vector<std::string>{"127.0.0.1", "::1", "10.0.0.1"}));
  // An empty URL in the settings means that no shared database was asked for, yet an empty value
  // given to the flag is refused below.
  EXPECT_EQ(parse_settings({}, env_of({})).settings.database_url, "");
  for (const std::string bad : {"", "sqlite:///x.db", "mysql://db/x", "db:5432"}) {
    EXPECT_NE(parse_settings({"--database", bad}, env_of({})).error, "") << bad;
  }
  // A mistake names the setting, never the address (it may hold a password).
  auto wrong = parse_settings({}, env_of({{"CBN_DATABASE", "mysql://u:secret@db/x"}}));
  EXPECT_NE(wrong.error, "");
  EXPECT_EQ(wrong.error.find("secret"), std::string::npos);
}

TEST(SettingsTest, MistakesAreReported) {
  EXPECT_NE(parse_settings({"--bogus"}, env_of({})).error, "");
  // A flag that needs a value but is the last argument is an error, not an empty value.
  EXPECT_NE(parse_settings({"--data"}, env_of({})).error, "");
  // A lifetime of zero is refused, and the next line shows that variables are checked as flags
  // are.
  EXPECT_NE(parse_settings({"--access-token-ttl", "0"}, env_of({})).error, "");
  EXPECT_NE(parse_settings({}, env_of({{"CBN_REFRESH_TOKEN_TTL", "soon"}})).error, "");
  EXPECT_TRUE(parse_settings({"--listen", "x:1", "--help"}, env_of({})).help);
  const std::string usage = usage_text();
  for (const char* flag : {"--listen", "--data", "--web", "--allow-origin", "--access-token-ttl", "--refresh-token-ttl",
                           "CBN_LISTEN", "CBN_DATA"}) {
    EXPECT_NE(usage.find(flag), std::string::npos) << flag;
  }
}

TEST(SettingsTest, SupportKeyFileAndAdminTokenHash) {
  // A SHA-256 in hex is 64 digits, and only lower case is taken. The refused values below are a
  // plain word, 64 upper-case letters and a hash one digit short.
  const std::string hash(64, 'a');
  auto parsed = parse_settings({"--support-public-key", "/etc/cbn/support-public.json"},
                               env_of({{"CBN_SUPPORT_ADMIN_TOKEN_SHA256", hash}}));
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.settings.support_public_key_file, "/etc/cbn/support-public.json");
  EXPECT_EQ(parsed.settings.support_admin_token_sha256, hash);
  EXPECT_FALSE(parse_settings({}, env_of({})).settings.support_public_key_file.has_value());
  // The hash, never the token itself: anything else is refused.
  for (const std::string& bad : {std::string("secret-token"), std::string(64, 'A'), std::string(63, 'a')}) {
    EXPECT_NE(parse_settings({"--support-admin-token-sha256", bad}, env_of({})).error, "") << bad;
  }
}

TEST(SettingsTest, ObjectStoreInAnS3Bucket) {
  auto env = env_of({{"HOME", "/h"},
                     {"CBN_OBJECT_STORE", "s3://cobaltnest"},
                     {"CBN_S3_ENDPOINT", "http://127.0.0.1:7480"},
                     {"CBN_S3_ACCESS_KEY", "AK"},
                     {"CBN_S3_SECRET_KEY", "secret"}});
  // The region comes from a flag and the rest from variables, so the store's settings may be
  // spread over both sources.
  auto p = parse_settings({"--s3-region", "default"}, env);
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.settings.s3_bucket, "cobaltnest");
  EXPECT_EQ(p.settings.s3_endpoint, "http://127.0.0.1:7480");
  EXPECT_EQ(p.settings.s3_region, "default");
  EXPECT_EQ(p.settings.s3_secret_key, "secret");
  // An empty bucket means objects are kept as files, and the flag can switch back to that even
  // when the environment names a bucket.
  EXPECT_EQ(parse_settings({"--object-store", "files"}, env).settings.s3_bucket, "");
  EXPECT_EQ(parse_settings({}, env_of({{"HOME", "/h"}})).settings.s3_bucket, "") << "files by default";

  // The messages are compared whole, so a change of wording in the parser has to be made here too.
  // The last case has a valid bucket but, with only HOME set, neither endpoint nor keys.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--object-store", "s3://"}, "--object-store needs s3://BUCKET (a valid bucket name) or files"},
      {{"--object-store", "s3://Upper_Case"}, "--object-store needs s3://BUCKET (a valid bucket name) or files"},
      {{"--object-store", "/var/objects"}, "--object-store needs s3://BUCKET (a valid bucket name) or files"},
      {{"--s3-endpoint", "127.0.0.1:7480"}, "--s3-endpoint needs an http:// or https:// origin"},
      {{"--object-store", "s3://bucket"},
       "--object-store s3://... needs --s3-endpoint, --s3-access-key and --s3-secret-key"},
  };
  for (const auto& [args, error] : refused) {
    // The label is the refused value, so every row needs at least two arguments.
    EXPECT_EQ(parse_settings(args, env_of({{"HOME", "/h"}})).error, error) << args[1];
  }
}

}  // namespace
}  // namespace cbn::svc
