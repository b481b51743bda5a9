// Federated sign-in rows. A state, nonce or handoff code is taken out by
// DELETE ... RETURNING, so of several instances handed the same one at
// once exactly one gets it (the others wait on the row and find it gone).
#include "store/postgres/postgres_oidc_store.h"
#include "store/postgres/transactions.h"

namespace cbn::svc {

using pg::Connection;
using pg::Result;

namespace {

// The order is fixed by read_account, which reads these columns by position, 0 to 3. The list
// serves both a SELECT and an UPDATE ... RETURNING, so a column added here reaches both.
constexpr const char* kAccountColumns = "user_id, provider, pending_enrolment, last_sign_in_at";

// Reads row 0 without a check, so callers test for an empty result first. Flags are stored as
// integers; a value other than 0 reads as true.
FederatedAccount read_account(const Result& r) {
  return FederatedAccount{r.text(0, 0), r.text(0, 1), r.integer(0, 2) != 0, r.integer(0, 3)};
}

// The SQLSTATE PostgreSQL reports when a unique constraint is broken; enrol turns it into an
// outcome.
constexpr const char* kUniqueViolation = "23505";

}  // namespace

// The clean-up cutoff comes from the new flow's own expiry and needs no clock: a flow expiring at
// 10:10 clears the rows that expired at 08:10 or earlier.
void PostgresOidcStore::create_flow(const OidcFlowRecord& f) {
  pg::write(pool_, [&](Connection& c) {
    // Abandoned sign-ins go the next time one starts.
    c.query("DELETE FROM oidc_flows WHERE expires_at <= $1", {f.expires_us - 2 * 60 * 60 * 1000000LL});
    c.query(
        "INSERT INTO oidc_flows (state_hash, provider, nonce, code_verifier, client_state, return_to, "
        "handoff_challenge, expires_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
        {f.state_hash, f.provider, f.nonce, f.code_verifier, f.client_state, f.return_to, f.handoff_challenge,
         f.expires_us});
    return true;
  });
}

// The expiry is tested after the DELETE and not in its WHERE, so an expired row is taken out as
// well, and the caller sees the same empty result as for an unknown state.
std::optional<OidcFlowRecord> PostgresOidcStore::take_flow(const std::string& state_hash, std::int64_t now_us) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<OidcFlowRecord> {
    auto r = c.query(
        "DELETE FROM oidc_flows WHERE state_hash = $1 RETURNING state_hash, provider, nonce, code_verifier, "
        "client_state, return_to, handoff_challenge, expires_at",
        {state_hash});
    if (r.empty()) return std::nullopt;
    OidcFlowRecord f;
    f.state_hash = r.text(0, 0);
    f.provider = r.text(0, 1);
    f.nonce = r.text(0, 2);
    f.code_verifier = r.text(0, 3);
    f.client_state = r.optional_text(0, 4);
    f.return_to = r.optional_text(0, 5);
    f.handoff_challenge = r.optional_text(0, 6);
    f.expires_us = r.integer(0, 7);
    // A flow whose expiry equals now_us already counts as expired.
    if (f.expires_us <= now_us) return std::nullopt;
    return f;
  });
}

// Finds or creates the account for a provider and subject. The UPDATE doubles as the lookup: when
// it hits a row, the placeholder u is not used. Otherwise the user and its link are inserted in
// one transaction. The body can run more than once, so it should change nothing outside the
// database.
FederatedAccount PostgresOidcStore::sign_in_federated(const std::string& provider, const std::string& subject,
                                                      const UserRecord& u, std::int64_t now_us) {
  return pg::write(pool_, [&](Connection& c) {
    auto known = c.query(std::string("UPDATE oidc_identities SET last_sign_in_at = $3 WHERE provider = $1 AND "
                                     "subject = $2 RETURNING ") +
                             kAccountColumns,
                         {provider, subject, now_us});
    // RETURNING gives the row as updated, so last_sign_in_at is already now_us.
    if (!known.empty()) return read_account(known);
    // No password (auth_hash NULL) and no keys until enrolment.
    c.query(
        "INSERT INTO users (id, username, auth_hash, argon2_salt, argon2_m_cost, argon2_t_cost, argon2_p_cost, "
        "classical_public_key, pq_public_key, classical_priv_encrypted, pq_priv_encrypted, created_at) "
        "VALUES ($1, $2, NULL, '', $3, $4, $5, '', '', '', '', $6)",
        {u.id, u.username, std::int64_t{u.keys.argon2_params.m_cost}, std::int64_t{u.keys.argon2_params.t_cost},
         std::int64_t{u.keys.argon2_params.p_cost}, u.created_us});
    // With DO NOTHING a conflict returns no row instead of raising an error, so an empty result
    // means the subject is already linked. The 40001 thrown below is the code for a serialization
    // failure; the rerun then finds the link in its first UPDATE.
    auto linked = c.query(
        "INSERT INTO oidc_identities (provider, subject, user_id, pending_enrolment, last_sign_in_at, created_at) "
        "VALUES ($1, $2, $3, 1, $4, $4) ON CONFLICT (provider, subject) DO NOTHING RETURNING user_id",
        {provider, subject, u.id, now_us});
    // Another instance linked the subject first: start again, so this
    // sign-in ends on that account and the placeholder is never kept.
    if (linked.empty()) throw pg::Error("the subject was linked meanwhile", "40001");
    // Mirrors the row just inserted: pending_enrolment 1 and last_sign_in_at now_us.
    return FederatedAccount{u.id, provider, true, now_us};
  });
}

std::optional<FederatedAccount> PostgresOidcStore::federated_account(const std::string& user_id) {
  auto c = pool_.acquire();
  auto r = c->query(std::string("SELECT ") + kAccountColumns + " FROM oidc_identities WHERE user_id = $1", {user_id});
  if (r.empty()) return std::nullopt;
  return read_account(r);
}

// Gives a pending account its chosen name and keys. The catch stands outside pg::write, so a
// unique violation that ends the transaction comes back as username_taken, while other errors go
// on to the caller.
EnrolOutcome PostgresOidcStore::enrol(const std::string& user_id, const std::string& username, const KeyBundle& k) {
  try {
    return pg::write(pool_, [&](Connection& c) {
      // The link's row lock makes two enrolments of one account queue; the
      // second finds it no longer pending.
      auto link = c.query("SELECT pending_enrolment FROM oidc_identities WHERE user_id = $1 FOR UPDATE", {user_id});
      // An account without a federated link and one already enrolled get the same answer.
      if (link.empty() || link.integer(0, 0) == 0) return EnrolOutcome::not_pending;
      // Names are compared without regard to case, so "Ana" is taken if another account is "ana".
      // The id test lets the account keep or recase the name it already has.
      if (!c.query("SELECT 1 FROM users WHERE lower(username) = lower($1) AND id <> $2", {username, user_id}).empty()) {
        return EnrolOutcome::username_taken;
      }
      c.query(
          "UPDATE users SET username = $1, argon2_salt = $2, argon2_m_cost = $3, argon2_t_cost = $4, "
          "argon2_p_cost = $5, classical_public_key = $6, pq_public_key = $7, classical_priv_encrypted = $8, "
          "pq_priv_encrypted = $9, key_version = 1 WHERE id = $10",
          {username, k.argon2_salt, std::int64_t{k.argon2_params.m_cost}, std::int64_t{k.argon2_params.t_cost},
           std::int64_t{k.argon2_params.p_cost}, k.classical_public_key, k.pq_public_key, k.classical_priv_encrypted,
           k.pq_priv_encrypted, user_id});
      // Cleared in the same transaction that stores the keys, so an account cannot stop being
      // pending without them.
      c.query("UPDATE oidc_identities SET pending_enrolment = 0 WHERE user_id = $1", {user_id});
      return EnrolOutcome::enrolled;
    });
  } catch (const pg::Error& e) {
    // The name was taken by a sign-up or enrolment that committed meanwhile.
    if (e.sqlstate() == kUniqueViolation) return EnrolOutcome::username_taken;
    throw;
  }
}

// Like create_flow, it first clears old rows, here those that expired at least an hour before the
// new handoff's expiry.
void PostgresOidcStore::create_handoff(const OidcHandoffRecord& h) {
  pg::write(pool_, [&](Connection& c) {
    c.query("DELETE FROM oidc_handoffs WHERE expires_at <= $1", {h.expires_us - 60 * 60 * 1000000LL});
    c.query("INSERT INTO oidc_handoffs (code_hash, user_id, challenge, enrol, expires_at) VALUES ($1, $2, $3, $4, $5)",
            {h.code_hash, h.user_id, h.challenge, std::int64_t{h.enrol ? 1 : 0}, h.expires_us});
    return true;
  });
}

// The challenge is returned and not compared here; checking it is left to the caller, by which
// time the code is already used up.
std::optional<OidcHandoffRecord> PostgresOidcStore::take_handoff(const std::string& code_hash, std::int64_t now_us) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<OidcHandoffRecord> {
    auto r = c.query(
        "DELETE FROM oidc_handoffs WHERE code_hash = $1 RETURNING code_hash, user_id, challenge, enrol, expires_at",
        {code_hash});
    if (r.empty()) return std::nullopt;
    OidcHandoffRecord h{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.integer(0, 3) != 0, r.integer(0, 4)};
    if (h.expires_us <= now_us) return std::nullopt;
    return h;
  });
}

}  // namespace cbn::svc
