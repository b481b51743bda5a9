// Password change: the manifest read in one snapshot and the commit in one
// serializable transaction. The commit locks the user's row first, so two
// changes racing from two instances queue there and the second finds the
// proof's hash moved on; a vault or file added meanwhile makes one of the
// two transactions start again, so nothing stays under the old key.
#include <nlohmann/json.hpp>

#include <map>

#include "store/postgres/postgres_metadata_store.h"
#include "store/postgres/transactions.h"

namespace cbn::svc {

using pg::Connection;

namespace {

constexpr const char* kOwnedFiles =
    "SELECT a.id, a.vault_id, a.encryption_meta_json FROM attachments a JOIN vaults v ON v.id = a.vault_id "
    "WHERE v.owner_id = $1 AND a.encrypted = 1 ORDER BY a.created_at, a.id COLLATE \"C\"";

}  // namespace

std::optional<RotationManifestRecord> PostgresMetadataStore::rotation_manifest(const std::string& user_id) {
  return pg::read(pool_, [&](Connection& c) -> std::optional<RotationManifestRecord> {
    auto u = c.query(
        "SELECT argon2_salt, argon2_m_cost, argon2_t_cost, argon2_p_cost, classical_priv_encrypted, "
        "pq_priv_encrypted, key_version, classical_public_key, pq_public_key FROM users WHERE id = $1",
        {user_id});
    if (u.empty()) return std::nullopt;
    RotationManifestRecord out;
    out.keys.argon2_salt = u.text(0, 0);
    out.keys.argon2_params = {static_cast<std::uint32_t>(u.integer(0, 1)), static_cast<std::uint32_t>(u.integer(0, 2)),
                              static_cast<std::uint32_t>(u.integer(0, 3))};
    out.keys.classical_priv_encrypted = u.text(0, 4);
    out.keys.pq_priv_encrypted = u.text(0, 5);
    out.keys.key_version = u.integer(0, 6);
    out.keys.classical_public_key = u.text(0, 7);
    out.keys.pq_public_key = u.text(0, 8);
    auto vaults = c.query(
        "SELECT id, title_encrypted, vault_note_encrypted FROM vaults WHERE owner_id = $1 "
        "ORDER BY created_at, id COLLATE \"C\"",
        {user_id});
    for (int i = 0; i < vaults.rows(); ++i) {
      out.vaults.push_back({vaults.text(i, 0), vaults.text(i, 1), vaults.optional_text(i, 2)});
    }
    auto files = c.query(kOwnedFiles, {user_id});
    for (int i = 0; i < files.rows(); ++i) {
      out.attachments.push_back({files.text(i, 0), files.text(i, 1), files.text(i, 2)});
    }
    return out;
  });
}

RotationResult PostgresMetadataStore::rotate_credentials(const CredentialRotationRecord& r) {
  return pg::write(pool_, [&](Connection& c) {
    {
      auto u = c.query("SELECT auth_hash, key_version FROM users WHERE id = $1 FOR UPDATE", {r.user_id});
      if (u.empty()) return RotationResult::account_gone;
      if ((u.is_null(0, 0) ? std::string() : u.text(0, 0)) != r.proven_auth_hash ||
          u.integer(0, 1) + 1 != r.new_key_version) {
        return RotationResult::stale;
      }
    }

    // Every vault and encrypted file of the account must come back re-sealed,
    // and nothing else may: whatever stayed under the old key could no longer
    // be opened.
    std::map<std::string, bool> vault_has_note;
    {
      auto v = c.query("SELECT id, vault_note_encrypted IS NOT NULL FROM vaults WHERE owner_id = $1", {r.user_id});
      for (int i = 0; i < v.rows(); ++i) vault_has_note[v.text(i, 0)] = v.boolean(i, 1);
    }
    if (auto fault = vault_coverage_fault(r, vault_has_note)) return *fault;

    std::map<std::string, std::string> file_meta;
    {
      auto f = c.query(kOwnedFiles, {r.user_id});
      for (int i = 0; i < f.rows(); ++i) file_meta[f.text(i, 0)] = f.text(i, 2);
    }
    if (auto fault = file_coverage_fault(r, file_meta)) return *fault;

    c.query(
        "UPDATE users SET auth_hash = NULLIF($1, ''), argon2_salt = $2, argon2_m_cost = $3, argon2_t_cost = $4, "
        "argon2_p_cost = $5, classical_priv_encrypted = $6, pq_priv_encrypted = $7, key_version = $8, "
        "vaults_revision = vaults_revision + 1 WHERE id = $9",
        {r.new_auth_hash, r.new_argon2_salt, std::int64_t{r.new_argon2_params.m_cost},
         std::int64_t{r.new_argon2_params.t_cost}, std::int64_t{r.new_argon2_params.p_cost},
         r.new_classical_priv_encrypted, r.new_pq_priv_encrypted, r.new_key_version, r.user_id});
    // A new key is no edit of the vault: updated_at stays.
    for (const auto& v : r.vaults) {
      c.query("UPDATE vaults SET title_encrypted = $1, vault_note_encrypted = $2 WHERE id = $3 AND owner_id = $4",
              {v.title_encrypted, v.vault_note_encrypted, v.id, r.user_id});
    }
    // Only the sealed key changes; key_wrap stays, so readers open it the way
    // they did, now with the new master key.
    for (const auto& f : r.attachments) {
      auto meta = nlohmann::json::parse(file_meta[f.id], nullptr, false);
      if (!meta.is_object()) meta = nlohmann::json::object();
      meta["wrapped_key_b64"] = f.wrapped_key_b64;
      c.query("UPDATE attachments SET encryption_meta_json = $1 WHERE id = $2", {meta.dump(), f.id});
    }
    c.query("DELETE FROM tokens WHERE user_id = $1", {r.user_id});
    for (const auto& t : r.new_tokens) {
      c.query("INSERT INTO tokens (token_hash, user_id, kind, expires_at) VALUES ($1, $2, $3, $4)",
              {t.token_hash, t.user_id, t.kind == TokenKind::access ? "access" : "refresh", t.expires_us});
    }
    // Their copies hold the old master key.
    c.query("DELETE FROM unlock_methods WHERE user_id = $1", {r.user_id});
    return RotationResult::done;
  });
}

}  // namespace cbn::svc
