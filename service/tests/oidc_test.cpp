// Single sign-on against the test identity provider (a real OpenID provider
// on loopback, frontend_app/e2e/harness/testIdentityProvider.mjs): both
// roads back, and every way a sign-in must be refused.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

#include "common/percent.h"
#include "domain/oidc.h"
#include "store/sqlite/sqlite_metadata_store.h"
#include "test_support.h"

namespace cbn::svc::testing {
namespace {

// The provider runs once for the whole suite; each test gets its own service.
class TestProvider {
 public:
  TestProvider() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("node", "node", CBN_TEST_IDP, "--client-id", "cbn-client", "--client-secret", "s3cret-of-the-client",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("the test provider did not start: " + line);
    origin_ = line.substr(prefix.size());
  }
  ~TestProvider() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& origin() const { return origin_; }
  HttpClient client() const {
    HttpClient c(origin_);
    c.set_read_timeout(10);
    return c;
  }
  // The next ID token it signs is bent this way.
  void bend_next_token(const json& change) const {
    auto r = client().post("/test/next-id-token", change.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 200);
  }

 private:
  pid_t pid_ = -1;
  std::string origin_;
};

TestProvider* provider = nullptr;

std::string path_of(const std::string& url, const std::string& origin) {
  return url.rfind(origin, 0) == 0 ? url.substr(origin.size()) : url;
}

// A Location as its reader sees the text in it: the address carries the
// refusal's sentence percent-encoded.
std::string decoded(const std::string& location) { return percent_decode(location, false); }

constexpr const char* kClientState = "0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kVerifier = std::string(64, 'a');

class OidcTest : public ServiceTest {
 protected:
  static void SetUpTestSuite() { provider = new TestProvider(); }
  static void TearDownTestSuite() {
    delete provider;
    provider = nullptr;
  }
  // ID tokens carry the provider's real time; the service's clock starts there.
  OidcTest() {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    clock.advance_s(now - clock.now_s());
  }

  Settings settings() const override {
    Settings s = ServiceTest::settings();
    s.oidc_providers = {{"test", provider->origin(), "cbn-client", "Test ID", "s3cret-of-the-client"},
                        {"down", "http://127.0.0.1:9", "cbn-client", "Down ID", ""}};
    return s;
  }

  // GET on the service without following redirects; answers Location.
  std::string location_of(const std::string& path, int expect_status = 302) {
    auto r = client().get(path.c_str());
    EXPECT_TRUE(r) << path;
    if (!r) return {};
    EXPECT_EQ(r->status, expect_status) << path << " " << r->body;
    return r->header("Location");
  }
  // Signs in at the provider's form; answers where it sends the browser.
  std::string sign_in_at_provider(const std::string& authorize_url, const std::string& subject, bool allow = true) {
    auto page = provider->client().get(path_of(authorize_url, provider->origin()).c_str());
    EXPECT_TRUE(page && page->status == 200) << (page ? page->body : "no answer");
    if (!page) return {};
    const std::string marker = "name=\"request\" value=\"";
    const auto at = page->body.find(marker);
    EXPECT_NE(at, std::string::npos);
    const auto end = page->body.find('"', at + marker.size());
    const std::string request = page->body.substr(at + marker.size(), end - at - marker.size());
    auto r = provider->client().post(
        "/authorize", Form{{"request", request}, {"subject", subject}, {"decision", allow ? "allow" : "deny"}});
    EXPECT_TRUE(r && r->status == 302);
    return r ? r->header("Location") : "";
  }
  // The whole browser road: start, provider, callback. Answers where the
  // service finally sends the browser.
  std::string browser_sign_in(const std::string& subject) {
    const std::string authorize = location_of(std::string("/api/oidc/test/start?client_state=") + kClientState);
    const std::string back = sign_in_at_provider(authorize, subject);
    return location_of(path_of(back, service->origin()));
  }
  std::string desktop_start(const std::string& return_to, const std::string& verifier = kVerifier) {
    return "/api/oidc/test/start/" + sha256_hex(verifier) + "?return_to=" + url_encode(return_to);
  }
  std::string desktop_sign_in(const std::string& subject, const std::string& return_to) {
    const std::string back = sign_in_at_provider(location_of(desktop_start(return_to)), subject);
    return location_of(path_of(back, service->origin()));
  }
  json enrol_body(const std::string& username) {
    Account a;
    a.username = username;
    json b = register_body(a);
    b.erase("auth_token");
    return b;
  }
};

TEST_F(OidcTest, ListsTheConfiguredProvidersWithoutTheirSecrets) {
  auto r = client().get("/api/oidc/providers");
  ASSERT_TRUE(r && r->status == 200);
  EXPECT_EQ(parse(r),
            json::parse(R"([{"id":"test","display_name":"Test ID"},{"id":"down","display_name":"Down ID"}])"));
  EXPECT_EQ(r->body.find("s3cret"), std::string::npos);
}

TEST_F(OidcTest, BrowserRoadCreatesAPendingAccountThatEnrolsOnce) {
  const std::string done = browser_sign_in("ada");
  ASSERT_EQ(done.rfind("/auth/callback#", 0), 0u) << done;
  EXPECT_EQ(query_value(done, "state"), kClientState);
  EXPECT_EQ(query_value(done, "enrol"), "1");
  const std::string access = query_value(done, "access_token");
  ASSERT_FALSE(access.empty());
  ASSERT_FALSE(query_value(done, "refresh_token").empty());

  auto first = post("/api/oidc/enrol", enrol_body("ada_fed"), access);
  ASSERT_TRUE(first && first->status == 200) << (first ? first->body : "");
  EXPECT_EQ(parse(first)["username"], "ada_fed");
  EXPECT_EQ(parse(get("/api/auth/profile", access))["username"], "ada_fed");

  // Enrolling again, with the same session or a new one, would replace the keys.
  auto twice = post("/api/oidc/enrol", enrol_body("ada_other"), access);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->status, 409);
  EXPECT_EQ(parse(twice)["code"], "already_enrolled");

  const std::string again = browser_sign_in("ada");
  EXPECT_EQ(query_value(again, "enrol"), "");
  const std::string second_access = query_value(again, "access_token");
  EXPECT_EQ(parse(get("/api/auth/profile", second_access))["username"], "ada_fed");
  auto later = post("/api/oidc/enrol", enrol_body("ada_other"), second_access);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->status, 409);
  EXPECT_EQ(parse(get("/api/auth/profile", second_access))["username"], "ada_fed");
}

TEST_F(OidcTest, EnrolmentIsRefusedForPasswordAccountsAndTakenNames) {
  Account a = sign_up("grace");
  auto r = post("/api/oidc/enrol", enrol_body("grace2"), a.access_token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 409);

  const std::string access = query_value(browser_sign_in("linus"), "access_token");
  auto taken = post("/api/oidc/enrol", enrol_body("GRACE"), access);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 409);
  EXPECT_EQ(parse(taken)["code"], "username_taken");
  // The refusal did not use up the enrolment.
  auto ok = post("/api/oidc/enrol", enrol_body("linus"), access);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(post("/api/oidc/enrol", enrol_body("linus"), "")->status, 401);
}

TEST_F(OidcTest, AFederatedAccountHasNoPasswordSignIn) {
  const std::string access = query_value(browser_sign_in("hopper"), "access_token");
  ASSERT_EQ(post("/api/oidc/enrol", enrol_body("hopper"), access)->status, 200);
  for (const std::string& token : std::vector<std::string>{"", "0", std::string(64, '0'), "pbkdf2-sha256$1$00$00"}) {
    auto r = post("/api/auth/login", {{"username", "hopper"}, {"auth_token", token}});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->status == 401 || r->status == 400) << token << " " << r->status;
  }
}

TEST_F(OidcTest, AFederatedAccountChangesItsPassphraseWithARecentProviderSignIn) {
  const std::string access = query_value(browser_sign_in("lovelace"), "access_token");
  auto commit = [&](const std::string& token) {
    const json manifest = parse(get("/api/auth/rotation-manifest", token));
    return post("/api/auth/rotate-credentials",
                {{"current_auth_token", random_hex(32)},
                 {"new_auth_token", random_hex(32)},
                 {"new_argon2_salt", b64(32)},
                 {"new_argon2_params", {{"m_cost", 65536}, {"t_cost", 3}, {"p_cost", 4}}},
                 {"new_classical_priv_encrypted", b64(60)},
                 {"new_pq_priv_encrypted", b64(2428)},
                 {"new_key_version", manifest.value("key_version", 1) + 1},
                 {"updated_vaults", json::array()},
                 {"updated_attachments", json::array()}},
                token);
  };
  // Before enrolment there are no keys to re-seal.
  auto pending = commit(access);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->status, 409) << pending->body;
  ASSERT_EQ(post("/api/oidc/enrol", enrol_body("lovelace"), access)->status, 200);
  EXPECT_EQ(parse(get("/api/auth/profile", access))["has_password"], false);

  auto changed = commit(access);
  ASSERT_TRUE(changed);
  ASSERT_EQ(changed->status, 200) << changed->body;
  const std::string renewed = parse(changed)["access_token"].get<std::string>();
  // Still no password: the passphrase never becomes a way to sign in.
  EXPECT_EQ(parse(get("/api/auth/profile", renewed))["has_password"], false);
  EXPECT_FALSE(stored_rows("SELECT auth_hash FROM users WHERE username = ?", {"lovelace"})[0][0].has_value());

  clock.advance_s(kFederatedReproofWindowS + 1);
  auto stale = commit(renewed);
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 403);
  EXPECT_EQ(parse(stale)["code"], "reauth_required");
  EXPECT_EQ(parse(stale)["error"].get<std::string>().find("incorrect"), std::string::npos) << stale->body;
}

TEST_F(OidcTest, ACallbackWithoutItsSignInIsRefused) {
  const std::string authorize = location_of(std::string("/api/oidc/test/start?client_state=") + kClientState);
  const std::string back = path_of(sign_in_at_provider(authorize, "eve"), service->origin());
  const std::string state = query_value(back, "state");
  const std::string code = query_value(back, "code");
  ASSERT_FALSE(state.empty());

  struct Case {
    const char* name;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"no state", "/api/oidc/test/callback?code=" + code},
      {"made-up state", "/api/oidc/test/callback?code=" + code + "&state=" + std::string(64, 'f')},
      {"another provider's path", "/api/oidc/other/callback?code=" + code + "&state=" + state},
      {"the state again after that", back},
  };
  for (const auto& c : cases) {
    const std::string to = location_of(c.path);
    EXPECT_EQ(to.rfind("/login?sso_error=", 0), 0u) << c.name << ": " << to;
    EXPECT_EQ(to.find("access_token"), std::string::npos) << c.name;
  }

  // A state is good once: the real callback after its first use is refused.
  const std::string fresh =
      path_of(sign_in_at_provider(location_of(std::string("/api/oidc/test/start?client_state=") + kClientState), "eve"),
              service->origin());
  EXPECT_EQ(location_of(fresh).rfind("/auth/callback#", 0), 0u);
  EXPECT_EQ(location_of(fresh).rfind("/login?sso_error=", 0), 0u);

  // A sign-in left at the provider for longer than its lifetime is gone.
  const std::string slow = location_of(std::string("/api/oidc/test/start?client_state=") + kClientState);
  clock.advance_s(11 * 60);
  const std::string late = location_of(path_of(sign_in_at_provider(slow, "eve"), service->origin()));
  EXPECT_EQ(late.rfind("/login?sso_error=", 0), 0u) << late;
}

TEST_F(OidcTest, RefusesIdTokensThatDoNotHold) {
  struct Case {
    const char* name;
    json change;
  };
  const std::int64_t now = clock.now_s();
  const std::vector<Case> cases = {
      {"signed with a key the provider does not publish", {{"foreignKey", true}}},
      {"for another client", {{"claims", {{"aud", "someone-else"}}}}},
      {"several audiences, authorised party another", {{"claims", {{"aud", {"cbn-client", "x"}}, {"azp", "x"}}}}},
      {"from another issuer", {{"claims", {{"iss", "https://issuer.example"}}}}},
      {"expired", {{"claims", {{"exp", now - 120}}}}},
      {"issued in the future", {{"claims", {{"iat", now + 3600}}}}},
      {"for another sign-in", {{"claims", {{"nonce", "not-the-nonce"}}}}},
      {"without a nonce", {{"claims", {{"nonce", nullptr}}}}},
      {"with a shared-secret algorithm", {{"alg", "HS256"}}},
      {"unsigned", {{"alg", "none"}}},
  };
  for (const auto& c : cases) {
    provider->bend_next_token(c.change);
    const std::string to = browser_sign_in("mallory");
    EXPECT_EQ(decoded(to), "/login?sso_error=The sign-in with Test ID could not be verified. Please try again.")
        << c.name;
  }
  // The same provider, unbent, signs the user in.
  EXPECT_EQ(browser_sign_in("mallory").rfind("/auth/callback#", 0), 0u);
}

TEST_F(OidcTest, ARefusalAtTheProviderGoesBackTheRoadItCame) {
  const std::string browser_back =
      sign_in_at_provider(location_of(std::string("/api/oidc/test/start?client_state=") + kClientState), "x", false);
  EXPECT_EQ(decoded(location_of(path_of(browser_back, service->origin()))),
            "/login?sso_error=The sign-in at Test ID was not completed.");

  const std::string loopback = "http://127.0.0.1:40123/auth/callback";
  const std::string desktop_back = sign_in_at_provider(location_of(desktop_start(loopback)), "x", false);
  EXPECT_EQ(decoded(location_of(path_of(desktop_back, service->origin()))),
            loopback + "?sso_error=The sign-in at Test ID was not completed.");

  // A provider that cannot be reached sends the browser back at once.
  EXPECT_EQ(decoded(location_of(std::string("/api/oidc/down/start?client_state=") + kClientState)),
            "/login?sso_error=Down ID cannot be reached right now. Please try again later.");
  EXPECT_EQ(
      decoded(location_of("/api/oidc/down/start/" + sha256_hex(kVerifier) + "?return_to=" + url_encode(loopback))),
      loopback + "?sso_error=Down ID cannot be reached right now. Please try again later.");
}

TEST_F(OidcTest, StartsThatCouldNotComeBackSafelyAreRefused) {
  const std::string challenge = sha256_hex(kVerifier);
  const std::vector<std::string> bad_return_to = {
      "http://localhost:40123/auth/callback",     "https://127.0.0.1:40123/auth/callback",
      "http://127.0.0.1:40123/auth/callback/",    "http://127.0.0.1:40123/auth/Callback",
      "http://127.0.0.1:040123/auth/callback",    "http://127.0.0.1:0/auth/callback",
      "http://127.0.0.1:65536/auth/callback",     "http://127.0.0.1/auth/callback",
      "http://127.0.0.1:40123/auth/callback?x=1", "http://127.0.0.1:40123@evil.example/auth/callback",
      "http://evil.example/auth/callback",        "//evil.example/auth/callback",
      "http://127.0.0.2:40123/auth/callback",     "",
  };
  for (const auto& to : bad_return_to) {
    auto r = client().get(("/api/oidc/test/start/" + challenge + "?return_to=" + url_encode(to)).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << to;
    EXPECT_FALSE(r->has_header("Location")) << to;
  }
  struct Case {
    const char* name;
    std::string path;
    int status;
  };
  const std::vector<Case> cases = {
      {"desktop start without its challenge",
       "/api/oidc/test/start?return_to=http%3A%2F%2F127.0.0.1%3A40123%2Fauth%2Fcallback", 400},
      {"challenge that is not a SHA-256",
       "/api/oidc/test/start/abc?return_to=http%3A%2F%2F127.0.0.1%3A40123%2Fauth%2Fcallback", 400},
      {"challenge without return_to", "/api/oidc/test/start/" + challenge, 400},
      {"browser start without its state", "/api/oidc/test/start", 400},
      {"browser start with a short state", "/api/oidc/test/start?client_state=abc", 400},
      {"unknown provider", std::string("/api/oidc/nobody/start?client_state=") + kClientState, 404},
  };
  for (const auto& c : cases) {
    auto r = client().get(c.path.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.name;
    EXPECT_FALSE(r->has_header("Location")) << c.name;
  }
}

TEST_F(OidcTest, DesktopHandoffServesOnceForItsVerifierWithinAMinute) {
  const std::string loopback = "http://127.0.0.1:40123/auth/callback";
  auto handoff_code = [&](const std::string& subject) {
    const std::string to = desktop_sign_in(subject, loopback);
    EXPECT_EQ(to.rfind(loopback + "?code=", 0), 0u) << to;
    return query_value(to, "code");
  };
  auto redeem = [&](const std::string& code, const std::string& verifier) {
    return post("/api/oidc/handoff", {{"code", code}, {"code_verifier", verifier}});
  };

  const std::string code = handoff_code("turing");
  auto ok = redeem(code, kVerifier);
  ASSERT_TRUE(ok && ok->status == 200) << (ok ? ok->body : "");
  const json tokens = parse(ok);
  EXPECT_EQ(tokens["enrol"], true);
  EXPECT_EQ(get("/api/auth/profile", tokens["access_token"].get<std::string>())->status, 200);
  EXPECT_EQ(redeem(code, kVerifier)->status, 400) << "replayed";

  // A wrong verifier spends the code: no second guess.
  const std::string guessed = handoff_code("turing");
  EXPECT_EQ(redeem(guessed, std::string(64, 'b'))->status, 400);
  EXPECT_EQ(redeem(guessed, kVerifier)->status, 400);

  const std::string slow = handoff_code("turing");
  clock.advance_s(61);
  auto expired = redeem(slow, kVerifier);
  EXPECT_EQ(expired->status, 400);
  EXPECT_EQ(parse(expired)["code"], "invalid_handoff");

  EXPECT_EQ(redeem("", kVerifier)->status, 400);
  EXPECT_EQ(redeem(std::string(64, '0'), kVerifier)->status, 400);
  EXPECT_EQ(post("/api/oidc/handoff", json::object())->status, 400);

  // Once enrolled, the desktop road no longer asks for enrolment.
  ASSERT_EQ(post("/api/oidc/enrol", enrol_body("turing"), tokens["access_token"].get<std::string>())->status, 200);
  auto after = redeem(handoff_code("turing"), kVerifier);
  EXPECT_EQ(parse(after)["enrol"], false);
}

TEST(FederatedReproof, AProviderSignInStandsInForTheMissingPasswordForTenMinutes) {
  TempDir dir;
  SqliteMetadataStore store(dir.path() / "db", 2);
  ManualClock clock(1'800'000'000LL * 1000000);
  UserRecord placeholder;
  placeholder.id = "6f1c1f55-2e3b-4c1e-9a0f-4d6c5b1e2a10";
  placeholder.username = "~federated-x";
  store.sign_in_federated("test", "subject", placeholder, clock.now_us());

  EXPECT_TRUE(federated_reproof(store, clock, placeholder.id));
  clock.advance_s(kFederatedReproofWindowS);
  EXPECT_TRUE(federated_reproof(store, clock, placeholder.id));
  clock.advance_s(1);
  EXPECT_THROW(federated_reproof(store, clock, placeholder.id), DomainError);
  // A new sign-in at the provider renews the proof.
  store.sign_in_federated("test", "subject", placeholder, clock.now_us());
  EXPECT_TRUE(federated_reproof(store, clock, placeholder.id));
  // A password account keeps its auth-token check.
  EXPECT_FALSE(federated_reproof(store, clock, "00000000-0000-4000-8000-000000000000"));
}

TEST(OidcSettings, ProvidersComeFromFlagsOrTheEnvironmentAndSecretsOnlyFromTheEnvironment) {
  auto env = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return "/h";
    if (name == "CBN_OIDC_PROVIDERS") return "corp-id,https://id.corp.test,abc,Corp, Inc.; g,https://g.test,xyz,G";
    if (name == "CBN_OIDC_CLIENT_SECRET_CORP_ID") return "hush";
    return std::nullopt;
  };
  auto from_env = parse_settings({}, env);
  ASSERT_EQ(from_env.error, "");
  ASSERT_EQ(from_env.settings.oidc_providers.size(), 2u);
  const auto& corp = from_env.settings.oidc_providers[0];
  EXPECT_EQ(corp.id, "corp-id");
  EXPECT_EQ(corp.issuer, "https://id.corp.test");
  EXPECT_EQ(corp.client_id, "abc");
  EXPECT_EQ(corp.display_name, "Corp, Inc.");
  EXPECT_EQ(corp.client_secret, "hush");
  EXPECT_EQ(from_env.settings.oidc_providers[1].client_secret, "");
  EXPECT_EQ(usage_text().find("hush"), std::string::npos);

  auto from_flags = parse_settings(
      {"--oidc-provider", "corp-id,https://other.test,def,Other", "--public-url", "https://notes.example/"}, env);
  ASSERT_EQ(from_flags.error, "");
  ASSERT_EQ(from_flags.settings.oidc_providers.size(), 1u);
  EXPECT_EQ(from_flags.settings.oidc_providers[0].issuer, "https://other.test");
  EXPECT_EQ(from_flags.settings.oidc_providers[0].client_secret, "hush");
  EXPECT_EQ(from_flags.settings.public_url, "https://notes.example");

  const auto none = [](const std::string&) -> std::optional<std::string> {
    return std::nullopt;
  };
  for (const std::string& bad : {std::string("x,https://i.test,c"), std::string("Upper,https://i.test,c,N"),
                                 std::string("x,ftp://i.test,c,N"), std::string("x,https://i.test,,N")}) {
    EXPECT_NE(parse_settings({"--oidc-provider", bad}, none).error, "") << bad;
  }
  EXPECT_NE(parse_settings({"--oidc-provider", "x,https://i.test,c,N", "--oidc-provider", "x,https://j.test,c,M"}, none)
                .error,
            "");
  EXPECT_NE(parse_settings({"--public-url", "notes.example"}, none).error, "");
}

TEST(LoopbackCallback, OnlyTheExactLoopbackFormIsAReturnAddress) {
  EXPECT_TRUE(is_loopback_callback("http://127.0.0.1:1/auth/callback"));
  EXPECT_TRUE(is_loopback_callback("http://127.0.0.1:65535/auth/callback"));
  EXPECT_FALSE(is_loopback_callback("http://127.0.0.1:1a/auth/callback"));
  EXPECT_FALSE(is_loopback_callback("http://127.0.0.1:99999/auth/callback"));
}

}  // namespace
}  // namespace cbn::svc::testing
