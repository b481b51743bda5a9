/*
 * Runs the life of an account over a metadata store and an object store: registration, sign-in,
 * session tokens, profile, settings and deletion. Secrets are kept as hashes, salted PBKDF2 for
 * the auth token and SHA-256 for session tokens, so each check hashes what the client sends. A
 * sign-in yields an access and a refresh token; the refresh token buys further access tokens, and
 * authenticate turns an access token back into its user. Login and deletion share one limiter, so
 * failed proofs in either count together. Refusals are thrown, not returned.
 */
#include "domain/accounts.h"

#include <algorithm>
#include <cctype>

#include "common/base64.h"
#include "common/hex.h"
#include "domain/errors.h"
#include "domain/validate.h"
#include "util/crypto.h"
#include "util/ids.h"

namespace cbn::svc {

namespace {

// Bounds the whole settings record and is twice the label limit, so a label list at its full
// 262144 bytes still leaves room for the other settings.
constexpr std::size_t kMaxSettingsBytes = 512 * 1024;
constexpr std::size_t kMaxLabelsJson = 256 * 1024;

// Gives "Ann" and "ann" one failure count in the limiter and one made-up salt. The lambda takes
// unsigned char because std::tolower is undefined for negative values.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Swaps the two characters that have a meaning in URLs and drops the padding: "a" encodes to
// "YQ==" and comes out as "YQ". The result holds no '.', so the dots in an access token separate
// its parts unambiguously.
std::string base64url(std::string_view text) {
  std::string s = base64_encode(text);
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

// Lists the same keys as kSettingRules, and the two must stay in step: a key with no rule is
// refused on update, and a rule with no default leaves the key out of the answer until it is
// stored.
nlohmann::json default_settings() {
  return {
      {"locale", "en"},
      {"timezone", "UTC"},
      {"date_format", "iso"},
      {"accessibility_reduce_motion", false},
      {"sync_appearance_across_devices", false},
      {"default_share_expiry_days", 30},
      {"default_include_attachments_on_share", true},
      {"default_map_layout", "mindmap"},
      {"default_map_theme", "system"},
      {"default_export_format", "duskfold"},
      {"default_node_style_preset", ""},
      {"user_labels_json", "[]"},
  };
}

// Every key the account settings record holds, with its type and bound.
// Values are stored as given once they pass; anything else is refused.
enum class SettingType { text, boolean, days, sealed_text };

struct SettingRule {
  const char* key;
  SettingType type;
  std::size_t max_bytes;  // for the text kinds
};

constexpr SettingRule kSettingRules[] = {
    {"locale", SettingType::text, 64},
    {"timezone", SettingType::text, 64},
    {"date_format", SettingType::text, 32},
    {"accessibility_reduce_motion", SettingType::boolean, 0},
    {"sync_appearance_across_devices", SettingType::boolean, 0},
    {"default_share_expiry_days", SettingType::days, 0},
    {"default_include_attachments_on_share", SettingType::boolean, 0},
    {"default_map_layout", SettingType::text, 32},
    {"default_map_theme", SettingType::text, 32},
    {"default_export_format", SettingType::text, 32},
    {"default_node_style_preset", SettingType::text, 200},
    // The lobby's label list, sealed by the client: a text of its own size.
    {"user_labels_json", SettingType::sealed_text, kMaxLabelsJson},
};

constexpr std::int64_t kMaxShareExpiryDays = 36500;

// Throws when the value is not acceptable and otherwise just returns; it stores nothing. Keys must
// match a rule exactly, including case.
void check_setting(const std::string& key, const nlohmann::json& v) {
  const SettingRule* rule = nullptr;
  for (const auto& r : kSettingRules) {
    if (key == r.key) rule = &r;
  }
  if (!rule) throw bad_request("Unknown setting: " + key, "unknown_setting");
  if (v.is_null()) return;  // back to the default
  switch (rule->type) {
    case SettingType::boolean:
      if (!v.is_boolean()) throw bad_request(key + " must be true or false");
      return;
    case SettingType::days:
      // The type test comes first because get would throw its own error on a text. 30 passes, 30.0
      // is a float and fails, and an unsigned number beyond the signed range turns negative and
      // fails the lower bound.
      if (!v.is_number_integer() || v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > kMaxShareExpiryDays) {
        throw bad_request(key + " must be a whole number of days from 1 to " + std::to_string(kMaxShareExpiryDays));
      }
      return;
    case SettingType::text:
    case SettingType::sealed_text:
      if (!v.is_string()) throw bad_request(key + " must be a text");
      {
        const auto& text = v.get_ref<const std::string&>();
        // Counts bytes, not characters: a limit of 32 holds only 16 two-byte letters.
        if (text.size() > rule->max_bytes) {
          throw bad_request(key + " is too long: at most " + std::to_string(rule->max_bytes) + " bytes");
        }
        // Sealed text skips this test, as it is the client's own format. Bytes from 0x80 up pass,
        // so UTF-8 text is accepted.
        if (rule->type == SettingType::text) {
          for (unsigned char c : text) {
            if (c < 0x20 || c == 0x7f) throw bad_request(key + " must not contain control characters");
          }
        }
      }
      return;
  }
}

}  // namespace

Accounts::Accounts(MetadataStore& meta, ObjectStore& objects, const Clock& clock, std::string server_secret,
                   AccountsConfig config)
    : meta_(meta),
      objects_(objects),
      clock_(clock),
      secret_(std::move(server_secret)),
      config_(config),
      limiter_(config.login_limits, config.shared_login_failures),
      registrations_(config.registrations_per_address, config.shared_rate_events) {
  // A hash of a random value that is not kept, made with the configured iteration count, so that
  // login has something equally costly to check when the user name is unknown. It runs in the body
  // because hashing reads config_.
  dummy_hash_ = hash_auth_token(random_hex(32));
}

// Each call draws a new salt, so equal auth tokens give different texts. Salt and iteration count
// are stored with the hash, which is what lets verify_auth_token repeat the calculation.
std::string Accounts::hash_auth_token(const std::string& auth_token) const {
  const Bytes salt = random_bytes(16);
  const Bytes hash = pbkdf2_sha256(auth_token, as_text(salt), config_.hash_iterations, 32);
  return "pbkdf2-sha256$" + std::to_string(config_.hash_iterations) + "$" + hex_encode(salt) + "$" + hex_encode(hash);
}

bool Accounts::verify_auth_token(const std::string& stored, const std::string& auth_token) const {
  // pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>
  const auto p1 = stored.find('$');
  const auto p2 = stored.find('$', p1 + 1);
  const auto p3 = stored.find('$', p2 + 1);
  // An account without a password stores an empty text, which has no '$' and so never verifies.
  // This test also covers the searches above, which start again from 0 when an earlier '$' is
  // missing.
  if (p1 == std::string::npos || p2 == std::string::npos || p3 == std::string::npos) return false;
  if (stored.substr(0, p1) != "pbkdf2-sha256") return false;
  // Uses the stored count, not the configured one, so hashes made before a configuration change
  // keep verifying. std::stoul throws on a text without digits, so this relies on the format
  // hash_auth_token writes.
  const unsigned iterations = static_cast<unsigned>(std::stoul(stored.substr(p1 + 1, p2 - p1 - 1)));
  auto salt = hex_decode(stored.substr(p2 + 1, p3 - p2 - 1));
  if (!salt) return false;
  const Bytes hash = pbkdf2_sha256(auth_token, as_text(*salt), iterations, 32);
  // The comparison takes constant time so that its duration does not tell how much of the hash
  // matched.
  return constant_time_equal(hex_encode(hash), stored.substr(p3 + 1));
}

// Appends the row to out instead of storing it, so that a caller can insert an access and a
// refresh token with one call. The token itself is returned in clear and must reach the client
// now: only its hash is kept.
std::string Accounts::make_token(const std::string& user_id, TokenKind kind, std::int64_t ttl_s,
                                 std::vector<NewToken>& out) {
  std::string token = random_hex(32);
  // An access token names its user in a readable middle part, so the web app
  // can find this browser's remembered device. Only the hash of the whole
  // token is looked up: the readable part grants nothing by itself.
  if (kind == TokenKind::access) token = "cbn1." + base64url(nlohmann::json{{"sub", user_id}}.dump()) + "." + token;
  // The hash covers the finished token, prefix included, so the client must send it back whole.
  // Times are in microseconds: a lifetime of 900 s adds 900000000.
  out.push_back({sha256_hex(token), user_id, kind, clock_.now_us() + ttl_s * 1000000});
  return token;
}

// An unknown name gets an answer too, so that the reply does not simply say whether the account
// exists. Deriving it from the server's secret makes it the same on every request; a random salt
// would change and give itself away.
SaltAnswer Accounts::salt(const std::string& username) {
  validate::username(username);
  if (auto user = meta_.find_user_by_name(username)) {
    return {user->keys.argon2_salt, user->keys.argon2_params};
  }
  Bytes mac = hmac_sha256(secret_, "argon2-salt:" + lower(username));
  // Cuts the 32-byte HMAC to 16 bytes, the shortest salt that register_user accepts.
  mac.resize(16);
  return {base64_encode(mac), Argon2Params{}};
}

std::string Accounts::register_user(const RegisterInput& in, const std::string& address) {
  validate::username(in.username);
  validate::auth_token("auth_token", in.auth_token);
  validate::base64_range("argon2_salt", in.keys.argon2_salt, 16, 64);
  validate::argon2_params(in.keys.argon2_params);
  validate::base64_exact("classical_public_key", in.keys.classical_public_key, 32);
  validate::base64_exact("pq_public_key", in.keys.pq_public_key, 1184);
  validate::base64_exact("classical_priv_encrypted", in.keys.classical_priv_encrypted, 60);
  validate::base64_exact("pq_priv_encrypted", in.keys.pq_priv_encrypted, 2428);
  // Comes after validation, so a malformed request does not use up the address's allowance, and
  // before the slow hashing. A registration that fails below on a taken name has already been
  // counted.
  if (auto wait = registrations_.take("register-address:" + address, clock_.now_s()); wait > 0) {
    throw DomainError(ErrorKind::too_many, texts::kTooManyRegistrations, "rate_limited", static_cast<int>(wait));
  }

  UserRecord u;
  u.id = new_uuid();
  u.username = in.username;
  u.auth_hash = hash_auth_token(in.auth_token);
  u.keys = in.keys;
  // Overwrites whatever version the client sent: a new account starts at 1.
  u.keys.key_version = 1;
  u.created_us = clock_.now_us();
  // The store's answer alone decides whether the name is free. A lookup beforehand could be
  // outdated by another registration before the insert.
  if (!meta_.create_user(u)) throw DomainError(ErrorKind::conflict, texts::kUsernameTaken, "username_taken");
  return u.id;
}

SessionTokens Accounts::login(const std::string& username, const std::string& auth_token, const std::string& address) {
  if (username.empty() || auth_token.empty()) throw bad_request("username and auth_token are required");
  const std::string user_key = lower(username);
  const std::int64_t now_s = clock_.now_s();
  // The attempt is counted before the slow hash check, so attempts running side by side are
  // counted too. A result above zero is the number of seconds to wait.
  if (auto wait = limiter_.begin_attempt(user_key, address, now_s); wait > 0) {
    throw DomainError(ErrorKind::too_many, texts::kTooManyLogins, "rate_limited", static_cast<int>(wait));
  }
  auto user = meta_.find_user_by_name(username);
  bool ok = false;
  if (user) {
    ok = verify_auth_token(user->auth_hash, auth_token);
  } else {
    // The result is dropped on purpose: the call spends the same hashing work as a wrong password,
    // so response time does not reveal that the name is unknown.
    verify_auth_token(dummy_hash_, auth_token);
  }
  // A failure stays counted as it was when the attempt began.
  if (!ok) throw DomainError(ErrorKind::unauthorized, texts::kBadCredentials, "invalid_credentials");
  limiter_.succeeded(user_key, address, now_s);
  // Sign-ins double as the moment for clearing out expired rows.
  meta_.delete_expired_tokens(clock_.now_us());
  SessionTokens out;
  std::vector<NewToken> rows;
  out.access_token = make_token(user->id, TokenKind::access, config_.access_ttl_s, rows);
  out.refresh_token = make_token(user->id, TokenKind::refresh, config_.refresh_ttl_s, rows);
  meta_.insert_tokens(rows);
  out.expires_in_s = config_.access_ttl_s;
  out.keys = user->keys;
  return out;
}

// Checks no password and no limiter, so the caller must already have established who the user is.
// Unlike login, it leaves the keys in the answer unfilled.
SessionTokens Accounts::issue_session(const std::string& user_id) {
  meta_.delete_expired_tokens(clock_.now_us());
  SessionTokens out;
  std::vector<NewToken> rows;
  out.access_token = make_token(user_id, TokenKind::access, config_.access_ttl_s, rows);
  out.refresh_token = make_token(user_id, TokenKind::refresh, config_.refresh_ttl_s, rows);
  meta_.insert_tokens(rows);
  out.expires_in_s = config_.access_ttl_s;
  return out;
}

// Answers a new access token and its lifetime in seconds. The refresh token stays as it is and its
// expiry is not extended, so the user must sign in again once it runs out. The lookup names the
// token kind, so an access token is not accepted here.
std::pair<std::string, std::int64_t> Accounts::refresh(const std::string& refresh_token) {
  auto principal = meta_.find_token(sha256_hex(refresh_token), TokenKind::refresh, clock_.now_us());
  if (!principal) throw DomainError(ErrorKind::unauthorized, texts::kInvalidToken, "invalid_token");
  std::vector<NewToken> rows;
  std::string token = make_token(principal->user_id, TokenKind::access, config_.access_ttl_s, rows);
  meta_.insert_tokens(rows);
  return {token, config_.access_ttl_s};
}

void Accounts::log_out(const std::string& refresh_token, const std::string& access_token) {
  meta_.delete_token(sha256_hex(refresh_token), TokenKind::refresh);
  // The access token is optional; an empty one is skipped, not hashed.
  if (!access_token.empty()) meta_.delete_token(sha256_hex(access_token), TokenKind::access);
}

// A missing token and a rejected one get different codes. An unknown and an expired token share
// invalid_token, since the lookup answers nothing for both.
Principal Accounts::authenticate(const std::string& access_token) {
  if (access_token.empty()) throw DomainError(ErrorKind::unauthorized, texts::kAuthRequired, "auth_required");
  auto principal = meta_.find_token(sha256_hex(access_token), TokenKind::access, clock_.now_us());
  if (!principal) throw DomainError(ErrorKind::unauthorized, texts::kInvalidToken, "invalid_token");
  return *principal;
}

// Packs the same hash, kind and time that authenticate looks up, but leaves the asking to the
// caller, who can send it through a TokenChannel.
TokenChannel::Ask Accounts::access_ask(const std::string& access_token) const {
  return {sha256_hex(access_token), TokenKind::access, clock_.now_us()};
}

UserRecord Accounts::profile(const std::string& user_id) {
  auto user = meta_.find_user(user_id);
  if (!user) throw not_found(texts::kAccountGone);
  return *user;
}

UserRecord Accounts::update_profile(const std::string& user_id, const ProfileUpdate& p) {
  validate::plain_text("first_name", p.first_name, 200, true);
  validate::plain_text("last_name", p.last_name, 200, true);
  validate::plain_text("email", p.email, 320, true);
  if (!p.email.empty() && p.email.find('@') == std::string::npos) throw bad_request("email is not an e-mail address");
  if (!meta_.update_profile(user_id, p)) throw not_found(texts::kAccountGone);
  // Reads the record back so that the answer shows what the store now holds.
  return profile(user_id);
}

// The one rule for re-proving an account before it is deleted. An account
// with a password proves it again (its auth token, compared in constant
// time); one without a password needs a fresh sign-in with its provider,
// which the federated sign-in checks through reauth_.
bool Accounts::proves_account_holder(const UserRecord& user, const DeletionProof& proof) const {
  // An empty auth_hash marks an account without a password. Where there is a password, a
  // reauth_code is ignored; where there is none and no reauth_ check is set, the proof fails.
  if (!user.auth_hash.empty()) {
    return !proof.auth_token.empty() && verify_auth_token(user.auth_hash, proof.auth_token);
  }
  // The check decides what stands in for the password (a recent sign-in with the provider).
  return reauth_ && reauth_(user.id, proof.reauth_code);
}

void Accounts::delete_account(const std::string& user_id, const DeletionProof& proof, const std::string& address) {
  auto user = meta_.find_user(user_id);
  if (!user) throw not_found(texts::kAccountGone);
  const std::string user_key = lower(user->username);
  const std::int64_t now_s = clock_.now_s();
  // Uses the same limiter key as login, so guessing a password here is slowed down just as it is
  // there.
  if (auto wait = limiter_.begin_attempt(user_key, address, now_s); wait > 0) {
    throw DomainError(ErrorKind::too_many, texts::kTooManyLogins, "rate_limited", static_cast<int>(wait));
  }
  if (!proves_account_holder(*user, proof)) {
    if (user->auth_hash.empty()) {
      throw DomainError(ErrorKind::forbidden, texts::kReauthRequired, "reauth_required");
    }
    throw DomainError(ErrorKind::forbidden, texts::kWrongPassword, "invalid_password");
  }
  limiter_.succeeded(user_key, address, now_s);
  // Runs while the account's record still exists. A step that throws ends the deletion here, with
  // the user not yet deleted.
  for (const auto& step : deletion_steps_) step(user_id);
  // Records go first and objects second: a stop in between leaves objects that no record names,
  // not records pointing at missing objects. An empty answer means the account vanished after the
  // lookup above.
  auto keys = meta_.delete_user(user_id);
  if (!keys) throw not_found(texts::kAccountGone);
  for (const auto& k : *keys) objects_.remove(k);
}

nlohmann::json Accounts::settings(const std::string& user_id) {
  nlohmann::json out = default_settings();
  if (auto stored = meta_.settings_json(user_id)) {
    // Parses without exceptions: damaged text yields a value that is not an object, and the
    // defaults are answered alone. Otherwise stored keys override them, so {"locale":"de"} changes
    // one entry and keeps the rest.
    auto j = nlohmann::json::parse(*stored, nullptr, false);
    if (j.is_object()) out.update(j);
  }
  return out;
}

nlohmann::json Accounts::update_settings(const std::string& user_id, const nlohmann::json& patch) {
  if (!patch.is_object()) throw bad_request("Settings must be a JSON object");
  // Every entry is checked before anything is written, so one bad key refuses the whole patch. The
  // length test comes first because check_setting repeats the key in its error text.
  for (const auto& [key, value] : patch.items()) {
    if (key.empty() || key.size() > 100) throw bad_request("Setting names must be 1 to 100 characters");
    check_setting(key, value);
  }
  // Hands over only the patch, not a merged record; the size limit goes along because the stored
  // part is not known here. A false answer is reported as too large.
  if (!meta_.patch_settings_json(user_id, patch.dump(), kMaxSettingsBytes)) {
    throw DomainError(ErrorKind::too_large, "Settings are too large", "too_large");
  }
  return settings(user_id);
}

}  // namespace cbn::svc
