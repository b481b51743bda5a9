// Password change: the manifest read and the one-transaction commit, in the
// same database and under the same writer lock as the rest of the metadata.
#include <nlohmann/json.hpp>

#include <map>

#include "store/sqlite/sqlite_metadata_store.h"

namespace cbn::svc {

using sqlite::Connection;

namespace {

// A read transaction: every statement inside sees the same snapshot.
class Snapshot {
 public:
  explicit Snapshot(Connection& c) : c_(c) { c_.exec("BEGIN DEFERRED"); }
  ~Snapshot() {
    try {
      c_.exec("COMMIT");
    } catch (...) {
    }
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

 private:
  Connection& c_;
};

constexpr const char* kOwnedFiles =
    "SELECT a.id, a.vault_id, a.encryption_meta_json FROM attachments a JOIN vaults v ON v.id = a.vault_id "
    "WHERE v.owner_id = ? AND a.encrypted = 1 ORDER BY a.created_at, a.id";

}  // namespace

std::optional<RotationManifestRecord> SqliteMetadataStore::rotation_manifest(const std::string& user_id) {
  auto c = pool_.acquire();
  Snapshot snapshot(*c);
  RotationManifestRecord out;
  {
    auto st = c->prepare(
        "SELECT argon2_salt, argon2_m_cost, argon2_t_cost, argon2_p_cost, classical_priv_encrypted, "
        "pq_priv_encrypted, key_version, classical_public_key, pq_public_key FROM users WHERE id = ?");
    st.bind(1, user_id);
    if (!st.step()) return std::nullopt;
    out.keys.argon2_salt = st.text(0);
    out.keys.argon2_params = {static_cast<std::uint32_t>(st.integer(1)), static_cast<std::uint32_t>(st.integer(2)),
                              static_cast<std::uint32_t>(st.integer(3))};
    out.keys.classical_priv_encrypted = st.text(4);
    out.keys.pq_priv_encrypted = st.text(5);
    out.keys.key_version = st.integer(6);
    out.keys.classical_public_key = st.text(7);
    out.keys.pq_public_key = st.text(8);
  }
  {
    auto st = c->prepare(
        "SELECT id, title_encrypted, vault_note_encrypted FROM vaults WHERE owner_id = ? ORDER BY created_at, id");
    st.bind(1, user_id);
    while (st.step()) out.vaults.push_back({st.text(0), st.text(1), st.optional_text(2)});
  }
  {
    auto st = c->prepare(kOwnedFiles);
    st.bind(1, user_id);
    while (st.step()) out.attachments.push_back({st.text(0), st.text(1), st.text(2)});
  }
  return out;
}

RotationResult SqliteMetadataStore::rotate_credentials(const CredentialRotationRecord& r) {
  std::lock_guard lock(pool_.write_mutex());
  auto conn = pool_.acquire();
  Connection& c = *conn;
  sqlite::Transaction tx(c);

  {
    auto st = c.prepare("SELECT auth_hash, key_version FROM users WHERE id = ?");
    st.bind(1, r.user_id);
    if (!st.step()) return RotationResult::account_gone;
    if ((st.is_null(0) ? std::string() : st.text(0)) != r.proven_auth_hash || st.integer(1) + 1 != r.new_key_version) {
      return RotationResult::stale;
    }
  }

  // Every vault and encrypted file of the account must come back re-sealed,
  // and nothing else may: whatever stayed under the old key could no longer
  // be opened.
  std::map<std::string, bool> vault_has_note;
  {
    auto st = c.prepare("SELECT id, vault_note_encrypted IS NOT NULL FROM vaults WHERE owner_id = ?");
    st.bind(1, r.user_id);
    while (st.step()) vault_has_note[st.text(0)] = st.integer(1) != 0;
  }
  if (auto fault = vault_coverage_fault(r, vault_has_note)) return *fault;

  std::map<std::string, std::string> file_meta;
  {
    auto st = c.prepare(kOwnedFiles);
    st.bind(1, r.user_id);
    while (st.step()) file_meta[st.text(0)] = st.text(2);
  }
  if (auto fault = file_coverage_fault(r, file_meta)) return *fault;

  {
    auto st = c.prepare(
        "UPDATE users SET auth_hash = NULLIF(?, ''), argon2_salt = ?, argon2_m_cost = ?, argon2_t_cost = ?, "
        "argon2_p_cost = ?, "
        "classical_priv_encrypted = ?, pq_priv_encrypted = ?, key_version = ?, "
        "vaults_revision = vaults_revision + 1 WHERE id = ?");
    st.bind(1, r.new_auth_hash).bind(2, r.new_argon2_salt);
    st.bind(3, std::int64_t{r.new_argon2_params.m_cost}).bind(4, std::int64_t{r.new_argon2_params.t_cost});
    st.bind(5, std::int64_t{r.new_argon2_params.p_cost});
    st.bind(6, r.new_classical_priv_encrypted).bind(7, r.new_pq_priv_encrypted).bind(8, r.new_key_version);
    st.bind(9, r.user_id).run();
  }
  // A new key is no edit of the vault: updated_at stays.
  for (const auto& v : r.vaults) {
    auto st =
        c.prepare("UPDATE vaults SET title_encrypted = ?, vault_note_encrypted = ? WHERE id = ? AND owner_id = ?");
    st.bind(1, v.title_encrypted).bind(2, v.vault_note_encrypted).bind(3, v.id).bind(4, r.user_id).run();
  }
  // Only the sealed key changes; key_wrap stays, so readers open it the way
  // they did, now with the new master key.
  for (const auto& f : r.attachments) {
    auto meta = nlohmann::json::parse(file_meta[f.id], nullptr, false);
    if (!meta.is_object()) meta = nlohmann::json::object();
    meta["wrapped_key_b64"] = f.wrapped_key_b64;
    auto st = c.prepare("UPDATE attachments SET encryption_meta_json = ? WHERE id = ?");
    st.bind(1, meta.dump()).bind(2, f.id).run();
  }
  {
    auto st = c.prepare("DELETE FROM tokens WHERE user_id = ?");
    st.bind(1, r.user_id).run();
  }
  for (const auto& t : r.new_tokens) {
    auto st = c.prepare("INSERT INTO tokens (token_hash, user_id, kind, expires_at) VALUES (?, ?, ?, ?)");
    st.bind(1, t.token_hash).bind(2, t.user_id).bind(3, t.kind == TokenKind::access ? "access" : "refresh");
    st.bind(4, t.expires_us).run();
  }
  // Their copies hold the old master key.
  {
    auto st = c.prepare("DELETE FROM unlock_methods WHERE user_id = ?");
    st.bind(1, r.user_id).run();
  }
  tx.commit();
  return RotationResult::done;
}

}  // namespace cbn::svc
