// Federated sign-in rows, in the same database and under the same writer
// lock as the accounts they belong to.
#include "store/sqlite/sqlite_metadata_store.h"

namespace cbn::svc {

using sqlite::Connection;
using sqlite::in_write;

namespace {

// Finds one identity row by a fixed WHERE clause whose values come in through placeholders. The
// callers pass either a provider and subject pair or a user id alone, so the second value is bound
// only when it is given. No matching row gives nullopt.
std::optional<FederatedAccount> account_of(Connection& c, const std::string& where, const std::string& a,
                                           const std::string& b = {}) {
  auto st =
      c.prepare("SELECT user_id, provider, pending_enrolment, last_sign_in_at FROM oidc_identities WHERE " + where);
  st.bind(1, a);
  if (!b.empty()) st.bind(2, b);
  if (!st.step()) return std::nullopt;
  // Fields are filled by position, so the column order in the SELECT above must stay as it is.
  return FederatedAccount{st.text(0), st.text(1), st.integer(2) != 0, st.integer(3)};
}

}  // namespace

// Stores a started sign-in under its state hash, where take_flow looks it up once. The clean-up
// and the insert share one in_write call.
void SqliteMetadataStore::create_flow(const OidcFlowRecord& f) {
  in_write(pool_, [&](Connection& c) {
    // Abandoned sign-ins go the next time one starts.
    c.prepare("DELETE FROM oidc_flows WHERE expires_at <= ?").bind(1, f.expires_us - 2 * 60 * 60 * 1000000LL).run();
    auto st = c.prepare(
        "INSERT INTO oidc_flows (state_hash, provider, nonce, code_verifier, client_state, return_to, "
        "handoff_challenge, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, f.state_hash).bind(2, f.provider).bind(3, f.nonce).bind(4, f.code_verifier);
    st.bind(5, f.client_state).bind(6, f.return_to).bind(7, f.handoff_challenge).bind(8, f.expires_us);
    st.run();
    return 0;
  });
}

// Reads and deletes the flow in the same in_write call, so a state hash can be redeemed once. A
// second call with the same hash finds no row and gets nullopt, just like an unknown hash.
std::optional<OidcFlowRecord> SqliteMetadataStore::take_flow(const std::string& state_hash, std::int64_t now_us) {
  return in_write(pool_, [&](Connection& c) -> std::optional<OidcFlowRecord> {
    OidcFlowRecord f;
    {
      auto st = c.prepare(
          "SELECT state_hash, provider, nonce, code_verifier, client_state, return_to, handoff_challenge, "
          "expires_at FROM oidc_flows WHERE state_hash = ?");
      st.bind(1, state_hash);
      if (!st.step()) return std::nullopt;
      f.state_hash = st.text(0);
      f.provider = st.text(1);
      f.nonce = st.text(2);
      f.code_verifier = st.text(3);
      f.client_state = st.optional_text(4);
      f.return_to = st.optional_text(5);
      f.handoff_challenge = st.optional_text(6);
      f.expires_us = st.integer(7);
    }
    // The delete comes before the expiry check, so an expired flow is used up as well.
    c.prepare("DELETE FROM oidc_flows WHERE state_hash = ?").bind(1, state_hash).run();
    // The expiry instant itself counts as expired: with expires_us 1000, a call at 999 gets the
    // flow and a call at 1000 gets nullopt.
    if (f.expires_us <= now_us) return std::nullopt;
    return f;
  });
}

// Looks up the provider and subject and creates the account when the pair is new, all in one
// in_write call. For a known pair u is ignored and the stored pending flag is returned, so a user
// who left before enrol finished still comes back as pending.
FederatedAccount SqliteMetadataStore::sign_in_federated(const std::string& provider, const std::string& subject,
                                                        const UserRecord& u, std::int64_t now_us) {
  return in_write(pool_, [&](Connection& c) {
    if (auto known = account_of(c, "provider = ? AND subject = ?", provider, subject)) {
      c.prepare("UPDATE oidc_identities SET last_sign_in_at = ? WHERE user_id = ?")
          .bind(1, now_us)
          .bind(2, known->user_id)
          .run();
      // The row was read before the update, so the copy is brought up to date by hand.
      known->last_sign_in_us = now_us;
      return *known;
    }
    // No password (auth_hash NULL) and no keys until enrolment.
    auto st = c.prepare(
        "INSERT INTO users (id, username, auth_hash, argon2_salt, argon2_m_cost, argon2_t_cost, argon2_p_cost, "
        "classical_public_key, pq_public_key, classical_priv_encrypted, pq_priv_encrypted, created_at) "
        "VALUES (?, ?, NULL, '', ?, ?, ?, '', '', '', '', ?)");
    st.bind(1, u.id).bind(2, u.username);
    st.bind(3, std::int64_t{u.keys.argon2_params.m_cost}).bind(4, std::int64_t{u.keys.argon2_params.t_cost});
    st.bind(5, std::int64_t{u.keys.argon2_params.p_cost}).bind(6, u.created_us).run();
    // The identity row points at the user just inserted. The literal 1 marks it as pending, which
    // is what enrol requires.
    c.prepare(
         "INSERT INTO oidc_identities (provider, subject, user_id, pending_enrolment, last_sign_in_at, created_at) "
         "VALUES (?, ?, ?, 1, ?, ?)")
        .bind(1, provider)
        .bind(2, subject)
        .bind(3, u.id)
        .bind(4, now_us)
        .bind(5, now_us)
        .run();
    return FederatedAccount{u.id, provider, true, now_us};
  });
}

std::optional<FederatedAccount> SqliteMetadataStore::federated_account(const std::string& user_id) {
  auto c = pool_.acquire();
  return account_of(*c, "user_id = ?", user_id);
}

// Turns a pending federated account into a full one by storing the chosen username and key bundle.
// Nothing is written unless the account is pending and the name is free. auth_hash is not touched,
// so the account stays without a password.
EnrolOutcome SqliteMetadataStore::enrol(const std::string& user_id, const std::string& username, const KeyBundle& k) {
  return in_write(pool_, [&](Connection& c) {
    auto account = account_of(c, "user_id = ?", user_id);
    if (!account || !account->pending_enrolment) return EnrolOutcome::not_pending;
    {
      // The user's own row is left out of the search, so keeping the name given at first sign-in
      // is not reported as taken.
      auto st = c.prepare("SELECT 1 FROM users WHERE username = ? AND id <> ?");
      st.bind(1, username).bind(2, user_id);
      if (st.step()) return EnrolOutcome::username_taken;
    }
    auto st = c.prepare(
        "UPDATE users SET username = ?, argon2_salt = ?, argon2_m_cost = ?, argon2_t_cost = ?, argon2_p_cost = ?, "
        "classical_public_key = ?, pq_public_key = ?, classical_priv_encrypted = ?, pq_priv_encrypted = ?, "
        "key_version = 1 WHERE id = ?");
    st.bind(1, username).bind(2, k.argon2_salt);
    st.bind(3, std::int64_t{k.argon2_params.m_cost}).bind(4, std::int64_t{k.argon2_params.t_cost});
    st.bind(5, std::int64_t{k.argon2_params.p_cost}).bind(6, k.classical_public_key).bind(7, k.pq_public_key);
    st.bind(8, k.classical_priv_encrypted).bind(9, k.pq_priv_encrypted).bind(10, user_id).run();
    // Clearing the flag closes enrolment: a repeated call stops at not_pending and cannot
    // overwrite the keys.
    c.prepare("UPDATE oidc_identities SET pending_enrolment = 0 WHERE user_id = ?").bind(1, user_id).run();
    return EnrolOutcome::enrolled;
  });
}

void SqliteMetadataStore::create_handoff(const OidcHandoffRecord& h) {
  in_write(pool_, [&](Connection& c) {
    // Same scheme as in create_flow with a margin of one hour, 3,600,000,000 microseconds, so a
    // handoff must not live longer than that.
    c.prepare("DELETE FROM oidc_handoffs WHERE expires_at <= ?").bind(1, h.expires_us - 60 * 60 * 1000000LL).run();
    c.prepare("INSERT INTO oidc_handoffs (code_hash, user_id, challenge, enrol, expires_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, h.code_hash)
        .bind(2, h.user_id)
        .bind(3, h.challenge)
        .bind(4, std::int64_t{h.enrol})
        .bind(5, h.expires_us)
        .run();
    return 0;
  });
}

// Single use, like take_flow: the row is deleted whether or not it has expired, and only an
// unexpired one is returned.
std::optional<OidcHandoffRecord> SqliteMetadataStore::take_handoff(const std::string& code_hash, std::int64_t now_us) {
  return in_write(pool_, [&](Connection& c) -> std::optional<OidcHandoffRecord> {
    OidcHandoffRecord h;
    {
      auto st =
          c.prepare("SELECT code_hash, user_id, challenge, enrol, expires_at FROM oidc_handoffs WHERE code_hash = ?");
      st.bind(1, code_hash);
      if (!st.step()) return std::nullopt;
      // The braces fill the record in its field order, so the SELECT list and the struct have to
      // change together.
      h = {st.text(0), st.text(1), st.text(2), st.integer(3) != 0, st.integer(4)};
    }
    c.prepare("DELETE FROM oidc_handoffs WHERE code_hash = ?").bind(1, code_hash).run();
    if (h.expires_us <= now_us) return std::nullopt;
    return h;
  });
}

}  // namespace cbn::svc
