/*
 * Checks origin parsing through a table of addresses and the policy through its separate
 * directives. The directive helper cuts one directive out of the policy text, so an expectation
 * can compare it whole, including the order of its sources.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/content_policy.h"

namespace cbn::desktop {
namespace {

TEST(WebOrigin, NormalisesHttpOriginsAndRefusesTheRest) {
  // Accepted addresses cover lower-casing, dropped paths and default ports, and a bracketed IPv6
  // host; nullopt marks the ones that must be refused.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"https://Sync.Example.org/api/", "https://sync.example.org"},
      {"https://sync.example.org:443", "https://sync.example.org"},
      {"http://localhost:80/x?y#z", "http://localhost"},
      {"http://[::1]:8787", "http://[::1]:8787"},
      {"ftp://example.org", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"https://", std::nullopt},
      {"https://user@example.org", std::nullopt},
      {"https://example.org; script-src *", std::nullopt},
      {"https://example.org:99999", std::nullopt},
      {"https://exa mple.org", std::nullopt},
  };
  for (const auto& [address, origin] : cases) EXPECT_EQ(web_origin_of(address), origin) << address;
}

// Returns the text from the name up to the next semicolon, or an empty string if the name is
// absent. The first match counts, and the trailing space keeps a longer name from matching.
std::string directive(const std::string& policy, const std::string& name) {
  const std::size_t start = policy.find(name + " ");
  if (start == std::string::npos) return "";
  const std::size_t end = policy.find(';', start);
  return policy.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ContentPolicy, ScriptsOnlyFromTheAppAndConnectionsOnlyToTheService) {
  const std::vector<std::string> hashes{"'sha256-AAAA'", "'sha256-BBBB'"};
  // The first origin is repeated on purpose: connect-src below must list it once.
  const std::vector<std::string> origins{"http://127.0.0.1:8787", "https://sync.example.org", "http://127.0.0.1:8787"};
  const std::string policy = content_security_policy(hashes, origins);
  EXPECT_EQ(directive(policy, "script-src"), "script-src 'self' 'sha256-AAAA' 'sha256-BBBB' 'wasm-unsafe-eval'");
  EXPECT_EQ(directive(policy, "connect-src"),
            "connect-src 'self' data: blob: http://127.0.0.1:8787 https://sync.example.org");
  EXPECT_EQ(directive(policy, "worker-src"), "worker-src 'self' blob:");
  EXPECT_EQ(directive(policy, "object-src"), "object-src 'none'");
  EXPECT_NE(directive(policy, "style-src").find("'unsafe-inline'"), std::string::npos);
  // "wasm-" is five characters long, so the first "unsafe-eval'" must sit inside the wasm token; a
  // plain one placed earlier would be found first and break the equality.
  EXPECT_EQ(policy.find("unsafe-eval'"), policy.find("wasm-unsafe-eval'") + 5) << "no plain 'unsafe-eval'";
}

}  // namespace
}  // namespace cbn::desktop
