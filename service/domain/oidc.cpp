/*
 * Runs a federated sign-in as two browser trips joined by a stored flow record. start saves the
 * record under the hash of a random state and returns the provider's address; finish takes it back
 * out, trades the code for a verified subject through exchange, and answers with the next address.
 * A browser gets tokens in the fragment, while a loopback listener gets a short-lived code that
 * redeem_handoff turns into tokens. enrol then gives a new account its name and keys. Discovery
 * documents and key sets are cached per provider, and mutex_ guards that cache and the public
 * origin.
 */
#include "domain/oidc.h"

#include <cstdio>

#include "domain/errors.h"
#include "domain/oidc_id_token.h"
#include "domain/validate.h"
#include "util/crypto.h"
#include "util/ids.h"

namespace cbn::svc {

namespace {

using nlohmann::json;

constexpr const char* kFlowGone = "That sign-in has expired or was already used. Please try again.";
constexpr const char* kBadHandoff = "That sign-in code is not valid or has expired";
constexpr const char* kAlreadyEnrolled = "This account is already set up";
// Stands in for the user name until enrolment; "~" is outside every name a
// person can choose or sign in with.
constexpr const char* kPendingNamePrefix = "~federated-";

std::string cancelled_at(const OidcProviderConfig& p) {
  return "The sign-in at " + p.display_name + " was not completed.";
}
// When exchange fails, finish writes the exact cause to stderr and sends only this text back in
// sso_error.
std::string not_verified(const OidcProviderConfig& p) {
  return "The sign-in with " + p.display_name + " could not be verified. Please try again.";
}

std::string unreachable(const OidcProviderConfig& p) {
  return p.display_name + " cannot be reached right now. Please try again later.";
}

// Lowercase only, because redeem_handoff later compares the challenge as text with a sha256_hex
// result, where letter case counts.
bool is_hex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// finish echoes this value in the callback fragment, so its length and alphabet are bounded before
// it is stored.
bool is_client_state(const std::string& s) {
  if (s.size() < 16 || s.size() > 128) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_')) {
      return false;
    }
  }
  return true;
}

// S256 of RFC 7636: Base64url of the SHA-256 of the verifier.
std::string pkce_challenge(const std::string& verifier) {
  std::string digest;
  // The challenge covers the 32 raw digest bytes, so each hex pair is turned back into one byte
  // ("ff" becomes 255). Encoding the hex text itself would give 86 characters instead of 43, and
  // the provider's comparison would fail.
  const std::string hex = sha256_hex(verifier);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return base64url_encode(digest);
}

// Appends to a query that is already there: "/a" becomes "/a?q=1", and "/a?x=1" becomes
// "/a?x=1&q=1".
std::string with_query(const std::string& address, const std::string& query) {
  return address + (address.find('?') == std::string::npos ? "?" : "&") + query;
}

// Throws for each status but 200, including the 0 that FetchAnswer holds when no answer came.
json fetch_json(OidcFetch& fetch, const std::string& url, const char* what) {
  const FetchAnswer a = fetch.get(url);
  if (a.status != 200) {
    throw std::runtime_error(std::string("the provider's ") + what + " answered " + std::to_string(a.status));
  }
  // With exceptions switched off, a malformed body parses to a discarded value. That is not an
  // object, so it meets the same error as an array or a bare string.
  json j = json::parse(a.body, nullptr, false);
  if (!j.is_object()) throw std::runtime_error(std::string("the provider's ") + what + " is not JSON");
  return j;
}

std::string required_url(const json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string())
    throw std::runtime_error(std::string("the discovery document has no ") + key);
  std::string v = it->get<std::string>();
  // rfind with position 0 matches only at the start, so a scheme further inside the text does not
  // count.
  if (v.rfind("https://", 0) != 0 && v.rfind("http://", 0) != 0) {
    throw std::runtime_error(std::string("the discovery document's ") + key + " is not an address");
  }
  return v;
}

}  // namespace

bool is_loopback_callback(const std::string& address) {
  constexpr std::string_view head = "http://127.0.0.1:";
  constexpr std::string_view tail = "/auth/callback";
  // The length test guarantees at least one port character and keeps head and tail from
  // overlapping. They take 17 and 14 characters, so with port 8080 the address has 35 and the port
  // is the 4 after the head.
  if (address.size() <= head.size() + tail.size() || address.rfind(head, 0) != 0) return false;
  if (address.compare(address.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::string port = address.substr(head.size(), address.size() - head.size() - tail.size());
  // At most five digits keeps std::stoi within range, and refusing a leading zero leaves one
  // spelling for each port.
  if (port.empty() || port.size() > 5 || port[0] == '0') return false;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  const int n = std::stoi(port);
  // Five digits can still be too large: 70000 passes the checks above and is refused here.
  return n >= 1 && n <= 65535;
}

// The store, accounts, clock and fetcher are kept by reference and must outlive this object.
Oidc::Oidc(OidcStore& store, Accounts& accounts, const Clock& clock, OidcFetch& fetch, OidcConfig config)
    : store_(store), accounts_(accounts), clock_(clock), fetch_(fetch), config_(std::move(config)) {}

// Fills the origin only while it is empty, so a configured origin or an earlier call wins.
void Oidc::set_default_public_origin(const std::string& origin) {
  std::lock_guard lock(mutex_);
  if (config_.public_origin.empty()) config_.public_origin = origin;
}

// The reference points into config_.providers. No method changes that list after construction, so
// it is read without the lock.
const OidcProviderConfig& Oidc::provider(const std::string& id) const {
  for (const auto& p : config_.providers) {
    if (p.id == id) return p;
  }
  throw not_found("Unknown sign-in provider");
}

// start and exchange both build the address here, because a provider compares the redirect_uri of
// the token request with that of the authorization request. A changed origin between the two would
// make the exchange fail.
std::string Oidc::redirect_uri(const OidcProviderConfig& p) const {
  std::string origin;
  {
    std::lock_guard lock(mutex_);
    origin = config_.public_origin;
  }
  return origin + "/api/oidc/" + p.id + "/callback";
}

// Returns a copy, so callers work without the lock. fresh_keys skips the cache and reads both the
// document and the key set again. Two threads that miss together both fetch, and the later store
// stays.
Oidc::Discovery Oidc::discovery(const OidcProviderConfig& p, bool fresh_keys) {
  const std::int64_t now = clock_.now_s();
  {
    std::lock_guard lock(mutex_);
    auto it = discovered_.find(p.id);
    // An entry fetched at second 1000 is served up to 4599 and fetched again from 4600.
    if (it != discovered_.end() && !fresh_keys && now - it->second.fetched_s < 60 * 60) return it->second;
  }
  // Fetched outside the lock: a slow provider must not hold up the others.
  std::string issuer = p.issuer;
  while (!issuer.empty() && issuer.back() == '/') issuer.pop_back();
  const json doc = fetch_json(fetch_, issuer + "/.well-known/openid-configuration", "discovery document");
  Discovery d;
  // Compared with the configured issuer exactly, trailing slash included; the stripped copy serves
  // only to build the path.
  d.issuer = doc.value("issuer", "");
  // OpenID Connect Discovery 4.3: the document must name the issuer that was asked.
  if (d.issuer != p.issuer) throw std::runtime_error("the discovery document names another issuer");
  d.authorization_endpoint = required_url(doc, "authorization_endpoint");
  d.token_endpoint = required_url(doc, "token_endpoint");
  d.jwks_uri = required_url(doc, "jwks_uri");
  d.jwks = fetch_json(fetch_, d.jwks_uri, "key set");
  d.fetched_s = now;
  std::lock_guard lock(mutex_);
  // Stored only once both fetches have passed, so a failed refresh leaves the earlier entry in
  // place.
  discovered_[p.id] = d;
  return d;
}

// Checks the request first, then discovery, and stores the flow last. A refused request or an
// unreachable provider therefore leaves no record behind.
std::string Oidc::start(const std::string& provider_id, const OidcStartRequest& r) {
  const OidcProviderConfig& p = provider(provider_id);
  OidcFlowRecord flow;
  // return_to alone selects the desktop road; a client_state sent with it is ignored.
  if (r.return_to) {
    if (!is_loopback_callback(*r.return_to)) {
      throw bad_request("return_to must be the desktop app's loopback callback", "invalid_return_to");
    }
    if (!r.handoff_challenge || !is_hex64(*r.handoff_challenge)) {
      throw bad_request("A desktop sign-in needs its handoff challenge", "invalid_challenge");
    }
    flow.return_to = r.return_to;
    flow.handoff_challenge = r.handoff_challenge;
  } else {
    // A challenge without return_to is refused, since the browser road would never check it.
    if (r.handoff_challenge) throw bad_request("A desktop sign-in needs its return_to", "invalid_return_to");
    if (!r.client_state || !is_client_state(*r.client_state)) {
      throw bad_request("A browser sign-in needs its client_state", "invalid_state");
    }
    flow.client_state = r.client_state;
  }

  Discovery d;
  try {
    d = discovery(p, false);
  } catch (const std::exception& e) {
    // The browser is on its way: it goes back the road it came with the reason.
    std::fprintf(stderr, "oidc: %s is unreachable: %s\n", p.id.c_str(), e.what());
    const std::string why = "sso_error=" + url_encode(unreachable(p));
    return flow.return_to ? with_query(*flow.return_to, why) : "/login?" + why;
  }
  const std::string state = random_hex(32);
  // The store sees only the hash. The plain state travels in the address, and finish hashes what
  // comes back to find the record.
  flow.state_hash = sha256_hex(state);
  flow.provider = p.id;
  flow.nonce = random_hex(24);
  const Bytes verifier = random_bytes(32);
  // 32 random bytes encode to 43 characters, the shortest verifier RFC 7636 allows.
  flow.code_verifier = base64url_encode(std::string(verifier.begin(), verifier.end()));
  // Lifetimes are in seconds and the clock in microseconds: the default 600 s adds 600,000,000.
  flow.expires_us = clock_.now_us() + config_.flow_ttl_s * 1000000;
  store_.create_flow(flow);

  // State, nonce and challenge are hex or unpadded Base64url and need no escaping. Only the
  // challenge goes out here; the verifier stays in the flow record until the token request.
  return with_query(d.authorization_endpoint,
                    "response_type=code&client_id=" + url_encode(p.client_id) +
                        "&redirect_uri=" + url_encode(redirect_uri(p)) + "&scope=" + url_encode("openid email") +
                        "&state=" + state + "&nonce=" + flow.nonce +
                        "&code_challenge=" + pkce_challenge(flow.code_verifier) + "&code_challenge_method=S256");
}

// Throws on each failure; finish turns that into a message for the user.
std::string Oidc::exchange(const OidcProviderConfig& p, const OidcFlowRecord& flow, const std::string& code) {
  Discovery d = discovery(p, false);
  std::vector<std::pair<std::string, std::string>> form = {{"grant_type", "authorization_code"},
                                                           {"code", code},
                                                           {"redirect_uri", redirect_uri(p)},
                                                           {"code_verifier", flow.code_verifier}};
  // A public client names itself in the form. One with a secret is named by the Basic header
  // instead, which post_form leaves out for an empty user.
  if (p.client_secret.empty()) form.emplace_back("client_id", p.client_id);
  const FetchAnswer a =
      fetch_.post_form(d.token_endpoint, form, p.client_secret.empty() ? "" : p.client_id, p.client_secret);
  if (a.status != 200) throw std::runtime_error("the token endpoint answered " + std::to_string(a.status));
  const json body = json::parse(a.body, nullptr, false);
  if (!body.is_object() || !body.contains("id_token") || !body["id_token"].is_string()) {
    throw std::runtime_error("the token answer holds no ID token");
  }
  const std::string id_token = body["id_token"].get<std::string>();
  // A key the cached set does not hold may be a rotation at the provider.
  if (auto kid = id_token_key_id(id_token)) {
    bool known = false;
    if (d.jwks.contains("keys") && d.jwks["keys"].is_array()) {
      for (const auto& k : d.jwks["keys"]) {
        if (k.is_object() && k.value("kid", "") == *kid) known = true;
      }
    }
    // Refetches at most once per exchange. If the new set lacks the key too, verify_id_token
    // refuses the token.
    if (!known) d = discovery(p, true);
  }
  IdTokenExpectations expect;
  expect.issuer = d.issuer;
  expect.client_id = p.client_id;
  expect.nonce = flow.nonce;
  expect.now_s = clock_.now_s();
  return verify_id_token(id_token, d.jwks, expect).subject;
}

std::string Oidc::finish(const std::string& provider_id, const std::optional<std::string>& code,
                         const std::optional<std::string>& state, const std::optional<std::string>& error) {
  const std::string to_login = "/login?sso_error=";
  std::optional<OidcFlowRecord> flow;
  // Taken before the error or code is looked at, so a failed callback spends the flow as well.
  if (state && !state->empty()) flow = store_.take_flow(sha256_hex(*state), clock_.now_us());
  // A flow begun at one provider cannot be finished through another's callback.
  if (!flow || flow->provider != provider_id) return to_login + url_encode(kFlowGone);
  const OidcProviderConfig& p = provider(provider_id);
  // The way back comes from the stored flow, which start has checked, never from the callback's
  // own parameters.
  auto fail = [&](const std::string& message) {
    if (flow->return_to) return with_query(*flow->return_to, "sso_error=" + url_encode(message));
    return to_login + url_encode(message);
  };
  if (error) return fail(cancelled_at(p));
  if (!code || code->empty()) return fail(not_verified(p));

  std::string subject;
  try {
    subject = exchange(p, *flow, *code);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oidc: a sign-in with %s was refused: %s\n", p.id.c_str(), e.what());
    return fail(not_verified(p));
  }

  UserRecord placeholder;
  placeholder.id = new_uuid();
  placeholder.username = kPendingNamePrefix + placeholder.id;
  placeholder.created_us = clock_.now_us();
  // The account is keyed by provider and subject, as a subject is unique only within its issuer.
  // The email claim plays no part.
  const FederatedAccount account = store_.sign_in_federated(p.id, subject, placeholder, clock_.now_us());

  if (flow->return_to) {
    const std::string handoff = random_hex(32);
    // Only hashes are stored, and no tokens exist yet; redeem_handoff issues them. The challenge
    // is set here because start demands it whenever return_to is given.
    store_.create_handoff({sha256_hex(handoff), account.user_id, *flow->handoff_challenge, account.pending_enrolment,
                           clock_.now_us() + config_.handoff_ttl_s * 1000000});
    return with_query(*flow->return_to, "code=" + handoff);
  }
  const SessionTokens t = accounts_.issue_session(account.user_id);
  // Browsers do not send a fragment to the server, which keeps the tokens out of request logs.
  // client_state is set because start demands it on this road.
  std::string fragment = "access_token=" + url_encode(t.access_token) +
                         "&refresh_token=" + url_encode(t.refresh_token) + "&state=" + url_encode(*flow->client_state);
  if (account.pending_enrolment) fragment += "&enrol=1";
  return "/auth/callback#" + fragment;
}

HandoffAnswer Oidc::redeem_handoff(const std::string& code, const std::string& code_verifier) {
  if (code.empty() || code_verifier.empty()) throw bad_request(kBadHandoff, "invalid_handoff");
  // Taken out before the verifier is compared: a wrong guess spends the code.
  auto h = store_.take_handoff(sha256_hex(code), clock_.now_us());
  // An unknown code, an expired one and a wrong verifier get the same answer, so the caller cannot
  // tell which it was.
  if (!h || !constant_time_equal(sha256_hex(code_verifier), h->challenge)) {
    throw bad_request(kBadHandoff, "invalid_handoff");
  }
  HandoffAnswer out;
  out.tokens = accounts_.issue_session(h->user_id);
  // A later sign-in may have found the account enrolled meanwhile.
  auto account = store_.federated_account(h->user_id);
  out.enrol = account && account->pending_enrolment;
  return out;
}

std::string Oidc::enrol(const std::string& user_id, const EnrolInput& in) {
  validate::username(in.username);
  // The checks precede the store call, so malformed input changes nothing.
  validate::base64_range("argon2_salt", in.keys.argon2_salt, 16, 64);
  validate::argon2_params(in.keys.argon2_params);
  validate::base64_exact("classical_public_key", in.keys.classical_public_key, 32);
  validate::base64_exact("pq_public_key", in.keys.pq_public_key, 1184);
  validate::base64_exact("classical_priv_encrypted", in.keys.classical_priv_encrypted, 60);
  validate::base64_exact("pq_priv_encrypted", in.keys.pq_priv_encrypted, 2428);
  // The store's outcome decides whether the name is free; no separate lookup comes before it that
  // could be outdated by the time of the write.
  switch (store_.enrol(user_id, in.username, in.keys)) {
    case EnrolOutcome::enrolled: return in.username;
    case EnrolOutcome::username_taken: throw DomainError(ErrorKind::conflict, texts::kUsernameTaken, "username_taken");
    case EnrolOutcome::not_pending: break;
  }
  throw DomainError(ErrorKind::conflict, kAlreadyEnrolled, "already_enrolled");
}

bool federated_reproof(OidcStore& store, const Clock& clock, const std::string& user_id) {
  auto account = store.federated_account(user_id);
  if (!account) return false;
  // The window is 600,000,000 microseconds: a sign-in exactly 600 s old still counts, and one
  // microsecond more throws.
  if (clock.now_us() - account->last_sign_in_us > kFederatedReproofWindowS * 1000000) {
    throw DomainError(ErrorKind::unauthorized, "Sign in again through your identity provider to confirm this change",
                      "reauthentication_required");
  }
  return true;
}

}  // namespace cbn::svc
