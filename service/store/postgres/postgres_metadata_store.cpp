/*
 * Keeps accounts, tokens, vaults, versions, attachments and unlock methods in PostgreSQL.
 * Single-statement reads borrow a pooled connection directly, reads of several statements go
 * through pg::read, and changes through pg::write or, for a save, pg::write_pipelined. The read_
 * helpers turn rows into records by position, so each depends on the order of its column list.
 * Ownership is tested in the SQL or earlier in the same transaction. Deletions answer the object
 * keys their rows named and leave the objects alone. Creating, changing, saving to or deleting a
 * vault also raises its owner's vaults_revision in the same transaction.
 */
#include "store/postgres/postgres_metadata_store.h"

#include <nlohmann/json.hpp>

#include "store/postgres/token_channel.h"
#include "store/postgres/transactions.h"

namespace cbn::svc {

using pg::Connection;
using pg::Result;

namespace {

// The spelling stored in tokens.kind; insert_tokens and delete_token must agree on it, or a token
// could not be deleted by its kind.
const char* kind_text(TokenKind kind) { return kind == TokenKind::access ? "access" : "refresh"; }

// The same words stand as literals in the SQL of the attachment calls, referenced_object_keys and
// storage_usage, so a renamed status has to change there too.
const char* status_text(AttachmentStatus s) {
  switch (s) {
    case AttachmentStatus::pending: return "pending";
    case AttachmentStatus::uploaded: return "uploaded";
    case AttachmentStatus::available: return "available";
  }
  // Reached only by a value outside the enum, such as one made by a cast.
  return "pending";
}

// Unknown text reads as pending, so a row with an unexpected status is never taken for a finished
// upload.
AttachmentStatus status_of(const std::string& s) {
  if (s == "available") return AttachmentStatus::available;
  if (s == "uploaded") return AttachmentStatus::uploaded;
  return AttachmentStatus::pending;
}

// The order is a contract: create_user binds $1 to $16 in it and read_user reads columns 0 to 15
// by it. A column put in the middle shifts both.
constexpr const char* kUserColumns =
    "id, username, auth_hash, argon2_salt, argon2_m_cost, argon2_t_cost, argon2_p_cost, classical_public_key, "
    "pq_public_key, classical_priv_encrypted, pq_priv_encrypted, key_version, first_name, last_name, email, "
    "created_at";

UserRecord read_user(const Result& r, int i) {
  UserRecord u;
  u.id = r.text(i, 0);
  u.username = r.text(i, 1);
  // The column can be NULL (a credential change stores an empty hash that way); text() makes that
  // an empty string.
  u.auth_hash = r.text(i, 2);
  u.keys.argon2_salt = r.text(i, 3);
  // The costs are stored as wider integers and narrowed to 32 bits here; the values create_user
  // writes come from these same fields, so they fit.
  u.keys.argon2_params = {static_cast<std::uint32_t>(r.integer(i, 4)), static_cast<std::uint32_t>(r.integer(i, 5)),
                          static_cast<std::uint32_t>(r.integer(i, 6))};
  u.keys.classical_public_key = r.text(i, 7);
  u.keys.pq_public_key = r.text(i, 8);
  u.keys.classical_priv_encrypted = r.text(i, 9);
  u.keys.pq_priv_encrypted = r.text(i, 10);
  u.keys.key_version = r.integer(i, 11);
  u.first_name = r.text(i, 12);
  u.last_name = r.text(i, 13);
  u.email = r.text(i, 14);
  u.created_us = r.integer(i, 15);
  return u;
}

// Shared by create_vault's sixteen parameters and the indexes in read_vault, so the three change
// together.
constexpr const char* kVaultColumns =
    "id, owner_id, title_encrypted, eph_classical_public, eph_pq_ciphertext, wrapped_dek, vault_color, "
    "vault_note_encrypted, vault_sharing_mode, vault_encryption_mode, max_versions, vault_labels_json, created_at, "
    "updated_at, current_version_id, version_counter";

// No labels become "[]", not NULL. dump throws on text that is not valid UTF-8, which ends the
// transaction it is called in.
std::string labels_json(const std::vector<std::string>& labels) { return nlohmann::json(labels).dump(); }

VaultRecord read_vault(const Result& r, int i) {
  VaultRecord v;
  v.id = r.text(i, 0);
  v.owner_id = r.text(i, 1);
  v.title_encrypted = r.text(i, 2);
  v.envelope = {r.text(i, 3), r.text(i, 4), r.text(i, 5)};
  v.vault_color = r.optional_text(i, 6);
  v.vault_note_encrypted = r.optional_text(i, 7);
  v.vault_sharing_mode = r.text(i, 8);
  v.vault_encryption_mode = r.text(i, 9);
  v.max_versions = static_cast<std::uint32_t>(r.integer(i, 10));
  // Parsed with exceptions off: text that is not JSON gives a discarded value, which is no array,
  // so the vault loads without labels instead of failing the whole list. Elements that are not
  // strings are passed over: ["a", 3] gives just "a".
  auto labels = nlohmann::json::parse(r.text(i, 11), nullptr, false);
  if (labels.is_array()) {
    for (const auto& l : labels) {
      if (l.is_string()) v.vault_labels.push_back(l.get<std::string>());
    }
  }
  v.created_us = r.integer(i, 12);
  v.updated_us = r.integer(i, 13);
  // NULL until the first save, when add_version sets it.
  v.current_version_id = r.optional_text(i, 14);
  // The counter of saves, not of rows kept: add_version raises it and neither pruning nor
  // delete_version lowers it. After ten saves with a limit of 3 it is 10.
  v.total_version_count = r.integer(i, 15);
  return v;
}

// Needs a query that names versions "ver" and vaults "v". IS TRUE matters for a vault without a
// current version: the comparison gives NULL there, and this makes it a plain false.
constexpr const char* kVersionColumns =
    "ver.id, ver.vault_id, ver.version_number, ver.size_bytes, ver.sha256, ver.eph_classical_public, "
    "ver.eph_pq_ciphertext, ver.wrapped_dek, ver.object_key, ver.saved_at, "
    "(ver.id = v.current_version_id) IS TRUE";

VersionRecord read_version(const Result& r, int i) {
  VersionRecord v;
  v.id = r.text(i, 0);
  v.vault_id = r.text(i, 1);
  v.version_number = r.integer(i, 2);
  v.size_bytes = r.integer(i, 3);
  v.sha256 = r.text(i, 4);
  // The version's own copy of the key envelope, taken from the vault when it was saved, so later
  // changes to the vault's envelope do not reach it.
  v.envelope = {r.text(i, 5), r.text(i, 6), r.text(i, 7)};
  v.object_key = r.text(i, 8);
  v.saved_us = r.integer(i, 9);
  v.is_latest = r.boolean(i, 10);
  return v;
}

// Needs attachments under the alias "a", since some queries join vaults, which has columns of the
// same names.
constexpr const char* kAttachmentColumns =
    "a.id, a.vault_id, a.node_id, a.name, a.content_type, a.size_bytes, a.encrypted, a.encryption_meta_json, "
    "a.status, a.object_key, a.upload_version_id, a.sha256, a.created_at, a.uploaded_at";

AttachmentRecord read_attachment(const Result& r, int i) {
  AttachmentRecord a;
  a.id = r.text(i, 0);
  a.vault_id = r.text(i, 1);
  a.node_id = r.optional_text(i, 2);
  a.name = r.text(i, 3);
  a.content_type = r.text(i, 4);
  a.size_bytes = r.integer(i, 5);
  // Stored as 1 or 0 in an integer column, as create_attachment writes it, not as an SQL boolean.
  a.encrypted = r.integer(i, 6) != 0;
  a.encryption_meta_json = r.text(i, 7);
  a.status = status_of(r.text(i, 8));
  a.object_key = r.text(i, 9);
  a.upload_version_id = r.optional_text(i, 10);
  a.sha256 = r.optional_text(i, 11);
  a.created_us = r.integer(i, 12);
  // Stays empty until the attachment becomes available, unless it was created with a time.
  a.uploaded_us = r.optional_integer(i, 13);
  return a;
}

// A missing vault and one of another owner give the same answer, so callers report both alike. It
// takes no explicit row lock; callers run it on the same connection and in the same transaction as
// the work that relies on it.
bool owns_vault(Connection& c, const std::string& owner_id, const std::string& vault_id) {
  return !c.query("SELECT 1 FROM vaults WHERE id = $1 AND owner_id = $2", {vault_id, owner_id}).empty();
}

// Callers run this inside the transaction of the change itself, so the counter and the change
// commit or roll back together. An unknown owner matches no row and is no error.
void bump_revision(Connection& c, const std::string& owner_id) {
  c.query("UPDATE users SET vaults_revision = vaults_revision + 1 WHERE id = $1", {owner_id});
}

// Deletes the oldest versions beyond the limit, never the current one: what
// is kept is the current version and the newest others up to the limit (a
// save prunes within its own statement, add_version).
std::vector<std::string> prune_versions(Connection& c, const std::string& vault_id) {
  // With a limit of 3, versions 1 to 5 and 5 current, the others from the newest are 4, 3, 2, 1;
  // OFFSET 3 - 1 = 2 passes over 4 and 3, and 2 and 1 are deleted. Without a current version the
  // count is 0 and three others stay; IS DISTINCT FROM keeps every row in play then, where <>
  // would give NULL and match none. The limit must be at least 1, since PostgreSQL refuses a
  // negative OFFSET.
  auto gone = c.query(
      "DELETE FROM versions WHERE id IN (SELECT ver.id FROM versions ver JOIN vaults v ON v.id = ver.vault_id "
      "WHERE v.id = $1 AND ver.id IS DISTINCT FROM v.current_version_id ORDER BY ver.version_number DESC "
      "OFFSET (SELECT k.max_versions - (SELECT COUNT(*) FROM versions cur WHERE cur.id = k.current_version_id) "
      "FROM vaults k WHERE k.id = $1)) RETURNING object_key",
      {vault_id});
  std::vector<std::string> keys;
  for (int i = 0; i < gone.rows(); ++i) keys.push_back(gone.text(i, 0));
  return keys;
}

// Takes column 0 only. NULL would come out as an empty key, which is why queries on columns that
// can be NULL filter it out.
void append_column(std::vector<std::string>& out, const Result& r) {
  for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
}

// Collects the keys named by the vault's versions, attachments, publications and shares. It has to
// run before the vault is deleted, while the joins still find their rows. Keys are not made
// unique, so one named by two rows appears twice.
std::vector<std::string> object_keys_of_vault(Connection& c, const std::string& vault_id) {
  std::vector<std::string> keys;
  append_column(keys, c.query("SELECT object_key FROM versions WHERE vault_id = $1", {vault_id}));
  append_column(keys, c.query("SELECT object_key FROM attachments WHERE vault_id = $1", {vault_id}));
  append_column(keys, c.query("SELECT g.payload_key FROM publication_generations g JOIN publications p ON p.id = "
                              "g.publication_id WHERE p.vault_id = $1 AND g.payload_key IS NOT NULL "
                              "UNION ALL SELECT f.object_key FROM publication_files f JOIN publication_generations g "
                              "ON g.id = f.generation_id JOIN publications p ON p.id = g.publication_id "
                              "WHERE p.vault_id = $1 AND f.object_key IS NOT NULL",
                              {vault_id}));
  append_column(keys, c.query("SELECT object_key FROM shares WHERE vault_id = $1 UNION ALL SELECT a.object_key "
                              "FROM share_attachments a JOIN shares s ON s.id = a.share_id WHERE s.vault_id = $1",
                              {vault_id}));
  return keys;
}

}  // namespace

// ---- users ----

bool PostgresMetadataStore::create_user(const UserRecord& u) {
  return pg::write(pool_, [&](Connection& c) {
    // "Anna" and "anna" are one name. Check and insert share a serializable transaction, so two
    // sign-ups racing for a name cannot both find it free and commit.
    if (!c.query("SELECT 1 FROM users WHERE lower(username) = lower($1)", {u.username}).empty()) return false;
    c.query(std::string("INSERT INTO users (") + kUserColumns +
                ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
            {u.id, u.username, u.auth_hash, u.keys.argon2_salt, std::int64_t{u.keys.argon2_params.m_cost},
             std::int64_t{u.keys.argon2_params.t_cost}, std::int64_t{u.keys.argon2_params.p_cost},
             u.keys.classical_public_key, u.keys.pq_public_key, u.keys.classical_priv_encrypted,
             u.keys.pq_priv_encrypted, u.keys.key_version, u.first_name, u.last_name, u.email, u.created_us});
    return true;
  });
}

std::optional<UserRecord> PostgresMetadataStore::find_user_by_name(const std::string& username) {
  auto c = pool_.acquire();
  // Folds case exactly as create_user's check does, so a name typed in other capitals finds the
  // same account, and at most one.
  auto r =
      c->query(std::string("SELECT ") + kUserColumns + " FROM users WHERE lower(username) = lower($1)", {username});
  if (r.empty()) return std::nullopt;
  return read_user(r, 0);
}

std::optional<UserRecord> PostgresMetadataStore::find_user(const std::string& user_id) {
  auto c = pool_.acquire();
  auto r = c->query(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1", {user_id});
  if (r.empty()) return std::nullopt;
  return read_user(r, 0);
}

bool PostgresMetadataStore::update_profile(const std::string& user_id, const ProfileUpdate& p) {
  return pg::write(pool_, [&](Connection& c) {
    // PostgreSQL counts the rows matched, even when the new values equal the old, so false means
    // that no such user exists, not that nothing changed.
    return c.query("UPDATE users SET first_name = $1, last_name = $2, email = $3 WHERE id = $4",
                   {p.first_name, p.last_name, p.email, user_id})
               .affected() > 0;
  });
}

std::optional<std::vector<std::string>> PostgresMetadataStore::delete_user(const std::string& user_id) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::vector<std::string>> {
    auto vaults = c.query("SELECT id FROM vaults WHERE owner_id = $1", {user_id});
    // Built inside the callback, so a transaction that has to start again begins with an empty
    // list and does not gather keys twice.
    std::vector<std::string> keys;
    for (int i = 0; i < vaults.rows(); ++i) {
      auto k = object_keys_of_vault(c, vaults.text(i, 0));
      keys.insert(keys.end(), k.begin(), k.end());
    }
    // The logo belongs to the account and to none of its vaults, so the walk above does not find
    // it.
    append_column(keys, c.query("SELECT logo_object_key FROM brands WHERE user_id = $1 AND logo_object_key IS NOT "
                                "NULL",
                                {user_id}));
    // Nothing for an unknown user; an account that had no objects answers an empty list instead.
    if (c.query("DELETE FROM users WHERE id = $1", {user_id}).affected() == 0) return std::nullopt;
    return keys;
  });
}

std::optional<std::string> PostgresMetadataStore::settings_json(const std::string& user_id) {
  auto c = pool_.acquire();
  auto r = c->query("SELECT settings_json FROM account_settings WHERE user_id = $1", {user_id});
  // An account that never saved a setting has no row: the caller gets nothing rather than "{}".
  if (r.empty()) return std::nullopt;
  return r.text(0, 0);
}

bool PostgresMetadataStore::patch_settings_json(const std::string& user_id, const std::string& patch_object,
                                                std::size_t max_bytes) {
  return pg::write(pool_, [&](Connection& c) {
    // The patch starts from an empty object when there is no row, or when the stored text is not a
    // JSON object, so unreadable settings are replaced rather than making each later patch fail.
    nlohmann::json record = nlohmann::json::object();
    auto r = c.query("SELECT settings_json FROM account_settings WHERE user_id = $1", {user_id});
    if (!r.empty()) {
      auto j = nlohmann::json::parse(r.text(0, 0), nullptr, false);
      if (j.is_object()) record = std::move(j);
    }
    // A null value takes the setting back to its default.
    record.merge_patch(nlohmann::json::parse(patch_object));
    // Under merge-patch rules {"a":1,"b":2} patched with {"a":null,"c":3} becomes {"b":2,"c":3}.
    // The patch must be an object, since any other JSON value would replace the whole record; text
    // that does not parse throws and leaves the row as it was.
    const std::string json = record.dump();
    // The limit is on the merged record in bytes, not on the patch: many small patches cannot grow
    // it past max_bytes. Exactly max_bytes is accepted, and a refusal writes nothing.
    if (json.size() > max_bytes) return false;
    // Creates the row at the first patch and overwrites it afterwards, so no caller has to set up
    // settings for a new account.
    c.query(
        "INSERT INTO account_settings (user_id, settings_json) VALUES ($1, $2) "
        "ON CONFLICT (user_id) DO UPDATE SET settings_json = excluded.settings_json",
        {user_id, json});
    return true;
  });
}

// ---- tokens ----

void PostgresMetadataStore::insert_tokens(const std::vector<NewToken>& tokens) {
  // One transaction for the whole list: an access token and its refresh token, given together, are
  // either both stored or both absent.
  pg::write(pool_, [&](Connection& c) {
    for (const auto& t : tokens) {
      c.query("INSERT INTO tokens (token_hash, user_id, kind, expires_at) VALUES ($1, $2, $3, $4)",
              {t.token_hash, t.user_id, kind_text(t.kind), t.expires_us});
    }
    return true;
  });
}

std::optional<Principal> PostgresMetadataStore::find_token(const std::string& token_hash, TokenKind kind,
                                                           std::int64_t now_us) {
  // Borrows no connection here, unlike the calls around it; the lookup is left to tokens_.
  return tokens_.find(token_hash, kind, now_us);
}

std::unique_ptr<TokenChannel> PostgresMetadataStore::open_token_channel() {
  // Gets the database's address and not a lease, so an open channel takes none of the pool's
  // places.
  return std::make_unique<pg::AsyncTokenChannel>(pool_.url());
}

void PostgresMetadataStore::delete_expired_tokens(std::int64_t now_us) {
  pg::write(pool_, [&](Connection& c) {
    // The boundary counts as expired: a token whose expires_at equals now_us goes.
    c.query("DELETE FROM tokens WHERE expires_at <= $1", {now_us});
    return true;
  });
}

void PostgresMetadataStore::delete_token(const std::string& token_hash, TokenKind kind) {
  pg::write(pool_, [&](Connection& c) {
    // The kind has to match as well: the hash of a refresh token passed as an access token deletes
    // nothing. A token already gone is no error, so signing out twice works.
    c.query("DELETE FROM tokens WHERE token_hash = $1 AND kind = $2", {token_hash, kind_text(kind)});
    return true;
  });
}

// ---- vaults ----

void PostgresMetadataStore::create_vault(const VaultRecord& v) {
  pg::write(pool_, [&](Connection& c) {
    // Parameters follow kVaultColumns. The version id and counter are stored as the caller gives
    // them; add_version counts on from there.
    c.query(std::string("INSERT INTO vaults (") + kVaultColumns +
                ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
            {v.id, v.owner_id, v.title_encrypted, v.envelope.eph_classical_public, v.envelope.eph_pq_ciphertext,
             v.envelope.wrapped_dek, v.vault_color, v.vault_note_encrypted, v.vault_sharing_mode,
             v.vault_encryption_mode, std::int64_t{v.max_versions}, labels_json(v.vault_labels), v.created_us,
             v.updated_us, v.current_version_id, v.total_version_count});
    // In the same transaction, so a reader who sees the new revision also finds the vault.
    bump_revision(c, v.owner_id);
    return true;
  });
}

std::vector<VaultRecord> PostgresMetadataStore::list_vaults(const std::string& owner_id) {
  auto c = pool_.acquire();
  // Newest first. The id settles equal times, compared byte by byte under "C", so the order is the
  // same whatever the database's locale.
  auto r = c->query(std::string("SELECT ") + kVaultColumns +
                        " FROM vaults WHERE owner_id = $1 ORDER BY created_at DESC, id COLLATE \"C\"",
                    {owner_id});
  std::vector<VaultRecord> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(read_vault(r, i));
  return out;
}

std::optional<VaultRecord> PostgresMetadataStore::get_vault(const std::string& owner_id, const std::string& vault_id) {
  auto c = pool_.acquire();
  // The owner is part of the condition: another user's vault id reads as one that does not exist.
  auto r = c->query(std::string("SELECT ") + kVaultColumns + " FROM vaults WHERE id = $1 AND owner_id = $2",
                    {vault_id, owner_id});
  if (r.empty()) return std::nullopt;
  return read_vault(r, 0);
}

bool PostgresMetadataStore::update_vault_keys(const std::string& owner_id, const std::string& vault_id,
                                              const VaultKeysUpdate& u, std::int64_t now_us) {
  return pg::write(pool_, [&](Connection& c) {
    // Title and envelope change in one statement, so no reader sees a title beside the other
    // envelope. Versions saved earlier keep the envelope copied into their own rows.
    auto r = c.query(
        "UPDATE vaults SET title_encrypted = $1, eph_classical_public = $2, eph_pq_ciphertext = $3, wrapped_dek = $4, "
        "updated_at = $5 WHERE id = $6 AND owner_id = $7",
        {u.title_encrypted, u.envelope.eph_classical_public, u.envelope.eph_pq_ciphertext, u.envelope.wrapped_dek,
         now_us, vault_id, owner_id});
    // A vault that is missing or not the owner's leaves before the revision is raised.
    if (r.affected() == 0) return false;
    bump_revision(c, owner_id);
    return true;
  });
}

std::optional<std::vector<std::string>> PostgresMetadataStore::update_vault_meta(const std::string& owner_id,
                                                                                 const std::string& vault_id,
                                                                                 const VaultMetaUpdate& u,
                                                                                 std::int64_t now_us) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::vector<std::string>> {
    // The row lock orders this change after any save under way on the vault.
    if (c.query("SELECT 1 FROM vaults WHERE id = $1 AND owner_id = $2 FOR UPDATE", {vault_id, owner_id}).empty()) {
      return std::nullopt;
    }
    // Column names come from this list only, never from the request.
    auto set_text = [&](const char* column, const std::optional<std::string>& value) {
      c.query(std::string("UPDATE vaults SET ") + column + " = $1 WHERE id = $2", {value, vault_id});
    };
    // An absent field keeps its stored value. set_text can also write NULL, when the value passed
    // to it is nullopt. Each field is its own statement, but the transaction shows them to others
    // all at once.
    if (u.title_encrypted) set_text("title_encrypted", *u.title_encrypted);
    if (u.vault_color) set_text("vault_color", *u.vault_color);
    if (u.vault_note_encrypted) set_text("vault_note_encrypted", *u.vault_note_encrypted);
    if (u.vault_sharing_mode) set_text("vault_sharing_mode", *u.vault_sharing_mode);
    if (u.vault_encryption_mode) set_text("vault_encryption_mode", *u.vault_encryption_mode);
    if (u.vault_labels) set_text("vault_labels_json", labels_json(*u.vault_labels));
    // Stays empty when the limit is not touched; nullopt is kept for a vault that was not found.
    std::vector<std::string> pruned;
    if (u.max_versions) {
      // The limit is stored first because prune_versions reads it from the row. Lowering it from 5
      // to 2 deletes the surplus now, not at the next save; raising it deletes nothing.
      c.query("UPDATE vaults SET max_versions = $1 WHERE id = $2", {std::int64_t{*u.max_versions}, vault_id});
      pruned = prune_versions(c, vault_id);
    }
    // Written even when no field was given, so an empty update still counts as an edit of the
    // vault.
    c.query("UPDATE vaults SET updated_at = $1 WHERE id = $2", {now_us, vault_id});
    bump_revision(c, owner_id);
    return pruned;
  });
}

std::optional<std::vector<std::string>> PostgresMetadataStore::delete_vault(const std::string& owner_id,
                                                                            const std::string& vault_id) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::vector<std::string>> {
    // Holding the row lock, no save can add a version between collecting the keys and the delete;
    // the key of such a version would be in nobody's list.
    if (c.query("SELECT 1 FROM vaults WHERE id = $1 AND owner_id = $2 FOR UPDATE", {vault_id, owner_id}).empty()) {
      return std::nullopt;
    }
    // Before the delete, because afterwards the rows that name the objects can no longer be
    // reached through the vault.
    auto keys = object_keys_of_vault(c, vault_id);
    c.query("DELETE FROM vaults WHERE id = $1", {vault_id});
    bump_revision(c, owner_id);
    return keys;
  });
}

std::optional<AddedVersion> PostgresMetadataStore::add_version(const std::string& owner_id, const std::string& vault_id,
                                                               const NewVersion& nv) {
  // A save is the write that runs most, so it goes out as one round trip
  // and at READ COMMITTED: run serializable, saves of different vaults kept
  // aborting each other over the index pages their versions share. It is
  // still exact: the first statement takes the vault's row lock, which every
  // write to a vault's versions takes first, so saves of one vault queue on
  // it, each taking the counter the last one left; the second statement's
  // snapshot is taken once the lock is held, so it holds every version an
  // earlier save committed and the limit as it stands. Those versions become
  // the others beside the new one: the newest max_versions - 1 of them stay.
  // The prune finds the newest of those beyond the limit, and the oldest
  // version, each by a walk of the index of (vault, number), and deletes
  // what lies between: a save reads about as many rows as the limit keeps.
  // Versions pruned before stay in the index, dead, until a vacuum; reading
  // every version of the vault (by a sort, or a bitmap of the range below
  // the limit) visited the page of each of them at every save, most of a
  // save's cost. The walk from the oldest end marks those it passes as dead
  // in the index, so the next ones skip them there.
  static const std::string lock =
      "UPDATE vaults SET version_counter = version_counter + 1, current_version_id = $1, updated_at = $2 "
      "WHERE id = $3 AND owner_id = $4";
  // All parts read one snapshot, so the prune does not see the row being added. Say the counter
  // became 8, the limit is 3 and 5, 6 and 7 are stored: OFFSET 2 from the newest lands on 5, the
  // oldest is 5 too, and deleting 5 to 5 leaves 6, 7 and 8. With only 6 and 7 stored the OFFSET
  // finds no row, the bound is NULL and nothing is deleted. If the first statement matched no
  // vault, v is empty, and so nothing is added, bumped or pruned.
  static const std::string record =
      "WITH v AS (SELECT id, version_counter, max_versions, eph_classical_public, eph_pq_ciphertext, wrapped_dek "
      "FROM vaults WHERE id = $3 AND owner_id = $4 AND current_version_id = $1), "
      "added AS (INSERT INTO versions (id, vault_id, version_number, size_bytes, sha256, eph_classical_public, "
      "eph_pq_ciphertext, wrapped_dek, object_key, saved_at) "
      "SELECT $1, v.id, v.version_counter, $5, $6, v.eph_classical_public, v.eph_pq_ciphertext, v.wrapped_dek, "
      "$7, $2 FROM v RETURNING version_number), "
      "bumped AS (UPDATE users SET vaults_revision = vaults_revision + 1 WHERE id = $4 AND EXISTS (SELECT 1 FROM v)), "
      "pruned AS (DELETE FROM versions WHERE vault_id = (SELECT id FROM v) AND version_number BETWEEN "
      "(SELECT version_number FROM versions WHERE vault_id = (SELECT id FROM v) ORDER BY version_number LIMIT 1) "
      "AND (SELECT version_number FROM versions WHERE vault_id = (SELECT id FROM v) ORDER BY version_number DESC "
      "OFFSET (SELECT max_versions - 1 FROM v) LIMIT 1) RETURNING object_key) "
      "SELECT 0, version_number::text FROM added UNION ALL SELECT 1, object_key FROM pruned ORDER BY 1";
  // A Statement holds references, so the texts and these lists need names that outlive the call.
  // $1 to $4 mean the same in both statements.
  const std::vector<pg::Param> lock_params{nv.id, nv.saved_us, vault_id, owner_id};
  const std::vector<pg::Param> record_params{nv.id,         nv.saved_us, vault_id,     owner_id,
                                             nv.size_bytes, nv.sha256,   nv.object_key};
  // The order is essential: the second statement reads the counter and the current version that
  // the first has just set.
  const auto r = pg::write_pipelined(pool_, "BEGIN ISOLATION LEVEL READ COMMITTED",
                                     {{lock, lock_params}, {record, record_params}});
  // A successful save gives at least the row of its number, so no rows means the vault is missing
  // or has another owner.
  if (r.empty()) return std::nullopt;
  // The version's number comes first, then the keys of what was pruned.
  AddedVersion out;
  // Column 0 is only a tag, 0 for the number and 1 for pruned keys, and sorting by it puts the
  // number in row 0. The number travels as text because both halves of a UNION need one type;
  // integer() parses it back.
  out.version_number = r.integer(0, 1);
  for (int i = 1; i < r.rows(); ++i) out.pruned_object_keys.push_back(r.text(i, 1));
  return out;
}

std::optional<std::vector<VersionRecord>> PostgresMetadataStore::list_versions(const std::string& owner_id,
                                                                               const std::string& vault_id) {
  // Both statements run in one pg::read, so the ownership test and the list belong together.
  // Nothing means no such vault for this owner; a vault not yet saved gives an empty list.
  return pg::read(pool_, [&](Connection& c) -> std::optional<std::vector<VersionRecord>> {
    if (!owns_vault(c, owner_id, vault_id)) return std::nullopt;
    auto r = c.query(std::string("SELECT ") + kVersionColumns +
                         " FROM versions ver JOIN vaults v ON v.id = ver.vault_id WHERE ver.vault_id = $1 "
                         "ORDER BY ver.version_number DESC",
                     {vault_id});
    std::vector<VersionRecord> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(read_version(r, i));
    return out;
  });
}

std::optional<VersionRecord> PostgresMetadataStore::get_version(const std::string& owner_id,
                                                                const std::string& vault_id,
                                                                const std::string& version_id) {
  auto c = pool_.acquire();
  // The owner is tested through the join, so a version id alone opens nothing.
  const std::string base = std::string("SELECT ") + kVersionColumns +
                           " FROM versions ver JOIN vaults v ON v.id = ver.vault_id WHERE v.id = $1 AND "
                           "v.owner_id = $2 AND ";
  // An empty version_id asks for the current version. For a vault never saved, that comparison is
  // with NULL, matches no row and gives nothing. The two texts differ, so each is prepared as a
  // statement of its own.
  auto r = version_id.empty() ? c->query(base + "ver.id = v.current_version_id", {vault_id, owner_id})
                              : c->query(base + "ver.id = $3", {vault_id, owner_id, version_id});
  if (r.empty()) return std::nullopt;
  return read_version(r, 0);
}

DeleteVersionResult PostgresMetadataStore::delete_version(const std::string& owner_id, const std::string& vault_id,
                                                          const std::string& version_id, std::string* object_key) {
  return pg::write(pool_, [&](Connection& c) {
    // Locks the vault so a save cannot make this version current meanwhile.
    if (c.query("SELECT 1 FROM vaults WHERE id = $1 AND owner_id = $2 FOR UPDATE", {vault_id, owner_id}).empty()) {
      return DeleteVersionResult::not_found;
    }
    // Tied to the vault as well as to the id: a version of another vault, even one of the same
    // owner, is not found.
    auto r = c.query(
        "SELECT ver.object_key, (ver.id = v.current_version_id) IS TRUE FROM versions ver JOIN vaults v "
        "ON v.id = ver.vault_id WHERE ver.id = $1 AND v.id = $2",
        {version_id, vault_id});
    if (r.empty()) return DeleteVersionResult::not_found;
    // Refused, because the vault's current_version_id would be left naming a deleted row.
    if (r.boolean(0, 1)) return DeleteVersionResult::is_current;
    // Written only on the way to a deletion, so for the other answers the caller's string is
    // untouched. A null pointer means that the key is not wanted.
    if (object_key) *object_key = r.text(0, 0);
    c.query("DELETE FROM versions WHERE id = $1", {version_id});
    return DeleteVersionResult::deleted;
  });
}

std::vector<std::string> PostgresMetadataStore::referenced_object_keys() {
  // A record still waiting for a browser's upload under a bare key (made
  // before records named their slot) is read as that slot: no version under
  // it is named, so uploads never completed are swept like any slot's.
  auto c = pool_.acquire();
  // A pending attachment under "k" is answered as "k#", while "k#7" stays as it is. For shares and
  // their attachments, waiting means not available and without an upload_version. UNION drops
  // duplicates. A table that names objects has to appear here, or its objects look unreferenced to
  // whoever compares this list with the store.
  auto r = c->query(
      "SELECT object_key FROM versions "
      "UNION SELECT CASE WHEN status = 'pending' AND strpos(object_key, '#') = 0 THEN object_key || '#' "
      "ELSE object_key END FROM attachments "
      "UNION SELECT CASE WHEN status != 'available' AND upload_version IS NULL AND strpos(object_key, '#') = 0 "
      "THEN object_key || '#' ELSE object_key END FROM shares "
      "UNION SELECT CASE WHEN status != 'available' AND upload_version IS NULL AND strpos(object_key, '#') = 0 "
      "THEN object_key || '#' ELSE object_key END FROM share_attachments "
      "UNION SELECT payload_key FROM publication_generations WHERE payload_key IS NOT NULL "
      "UNION SELECT object_key FROM publication_files WHERE object_key IS NOT NULL "
      "UNION SELECT logo_object_key FROM brands WHERE logo_object_key IS NOT NULL");
  std::vector<std::string> out;
  append_column(out, r);
  return out;
}

std::vector<VaultUsage> PostgresMetadataStore::storage_usage(const std::string& owner_id) {
  auto c = pool_.acquire();
  // A vault's lobby picture, told by the role the client writes into the file's metadata (always
  // JSON the service wrote itself).
  static const std::string preview =
      "COALESCE((encryption_meta_json::jsonb ->> 'duskfold_role') = 'vault_preview', FALSE)";
  // Ends in AND, so that each use adds the preview test or its negation. Uploads not yet available
  // count in neither.
  static const std::string files = "FROM attachments WHERE vault_id = v.id AND status = 'available' AND ";
  // Each figure is its own subquery because a join would multiply rows: 2 versions and 3 files
  // would make 6, and sizes would be summed several times. COALESCE turns an empty sum into 0. The
  // preview test needs its COALESCE too: without a role it would be NULL, NOT NULL is still NULL,
  // and an ordinary file would be counted nowhere.
  static const std::string sql =
      "SELECT v.id, "
      "(SELECT COUNT(*) FROM versions WHERE vault_id = v.id), "
      "(SELECT COALESCE(SUM(size_bytes), 0) FROM versions WHERE vault_id = v.id), "
      "(SELECT COUNT(*) " +
      files + "NOT " + preview +
      "), "
      "(SELECT COALESCE(SUM(size_bytes), 0) " +
      files + "NOT " + preview +
      "), "
      "(SELECT COALESCE(SUM(size_bytes), 0) " +
      files + preview +
      ") "
      "FROM vaults v WHERE v.owner_id = $1 ORDER BY v.created_at DESC, v.id COLLATE \"C\"";
  auto r = c->query(sql, {owner_id});
  std::vector<VaultUsage> out;
  for (int i = 0; i < r.rows(); ++i) {
    // By position: id, number of versions, their bytes, number of ordinary files, their bytes, and
    // the bytes of preview pictures.
    out.push_back({r.text(i, 0), r.integer(i, 1), r.integer(i, 2), r.integer(i, 3), r.integer(i, 4), r.integer(i, 5)});
  }
  return out;
}

// ---- attachments ----

bool PostgresMetadataStore::create_attachment(const std::string& owner_id, const AttachmentRecord& a) {
  return pg::write(pool_, [&](Connection& c) {
    // False for a missing vault as well as for another owner's; no row is written then.
    if (!owns_vault(c, owner_id, a.vault_id)) return false;
    // The flag goes in as 1 or 0. Optional fields that are unset become NULL, which the status
    // updates below fill in later.
    c.query(
        "INSERT INTO attachments (id, vault_id, node_id, name, content_type, size_bytes, encrypted, "
        "encryption_meta_json, status, object_key, upload_version_id, sha256, created_at, uploaded_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)",
        {a.id, a.vault_id, a.node_id, a.name, a.content_type, a.size_bytes, std::int64_t{a.encrypted ? 1 : 0},
         a.encryption_meta_json, status_text(a.status), a.object_key, a.upload_version_id, a.sha256, a.created_us,
         a.uploaded_us});
    return true;
  });
}

std::optional<std::vector<AttachmentRecord>> PostgresMetadataStore::list_attachments(const std::string& owner_id,
                                                                                     const std::string& vault_id) {
  return pg::read(pool_, [&](Connection& c) -> std::optional<std::vector<AttachmentRecord>> {
    if (!owns_vault(c, owner_id, vault_id)) return std::nullopt;
    // Oldest first, with the id in byte order to settle equal times.
    auto r = c.query(std::string("SELECT ") + kAttachmentColumns +
                         " FROM attachments a WHERE a.vault_id = $1 ORDER BY a.created_at, a.id COLLATE \"C\"",
                     {vault_id});
    std::vector<AttachmentRecord> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(read_attachment(r, i));
    return out;
  });
}

std::optional<AttachmentRecord> PostgresMetadataStore::get_attachment(const std::string& owner_id,
                                                                      const std::string& vault_id,
                                                                      const std::string& attachment_id) {
  auto c = pool_.acquire();
  // Attachment, vault and owner must all agree: an attachment asked for under the wrong vault is
  // not found, even by its owner.
  auto r = c->query(std::string("SELECT ") + kAttachmentColumns +
                        " FROM attachments a JOIN vaults v ON v.id = a.vault_id "
                        "WHERE a.id = $1 AND a.vault_id = $2 AND v.owner_id = $3",
                    {attachment_id, vault_id, owner_id});
  if (r.empty()) return std::nullopt;
  return read_attachment(r, 0);
}

namespace {
// $1 attachment, $2 vault, $3 owner.
constexpr const char* kOwnedAttachment =
    " WHERE id = $1 AND vault_id = $2 AND vault_id IN (SELECT id FROM vaults WHERE owner_id = $3)";
}  // namespace

std::optional<std::string> PostgresMetadataStore::mark_attachment_uploaded(
    const std::string& owner_id, const std::string& vault_id, const std::string& attachment_id,
    const std::string& upload_version_id, const std::string& sha256, const std::string& object_key) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::string> {
    // The lock keeps the key read here the very one that the update below replaces. An available
    // attachment does not match, so a finished file cannot be pointed at other bytes by a late
    // upload.
    auto r = c.query(
        std::string("SELECT object_key FROM attachments") + kOwnedAttachment + " AND status != 'available' FOR UPDATE",
        {attachment_id, vault_id, owner_id});
    if (r.empty()) return std::nullopt;
    c.query(
        "UPDATE attachments SET status = 'uploaded', upload_version_id = $1, sha256 = $2, object_key = $3 "
        "WHERE id = $4",
        {upload_version_id, sha256, object_key, attachment_id});
    // The key from before the update: r holds the row as it was selected. The caller learns which
    // slot or earlier upload the record named.
    return r.text(0, 0);
  });
}

bool PostgresMetadataStore::mark_attachment_available(const std::string& owner_id, const std::string& vault_id,
                                                      const std::string& attachment_id,
                                                      const std::string& upload_version_id, std::int64_t uploaded_us) {
  return pg::write(pool_, [&](Connection& c) {
    // $1 to $3 belong to kOwnedAttachment, so the call's own values begin at $4. The version must
    // still be the one the caller examined: if another upload was marked meanwhile, nothing
    // matches and the answer is false.
    return c.query(std::string("UPDATE attachments SET status = 'available', uploaded_at = $4") + kOwnedAttachment +
                       " AND status = 'uploaded' AND upload_version_id = $5",
                   {attachment_id, vault_id, owner_id, uploaded_us, upload_version_id})
               .affected() > 0;
  });
}

bool PostgresMetadataStore::complete_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                                                       const std::string& attachment_id, const std::string& slot_key,
                                                       const std::string& upload_version_id, const std::string& sha256,
                                                       const std::string& object_key, std::int64_t uploaded_us) {
  return pg::write(pool_, [&](Connection& c) {
    // Takes the record to available in one step, without passing through uploaded. It must still
    // name slot_key, so a completion for a slot the record has since left changes nothing. A
    // repeated call finds the status already available and answers false.
    return c.query(std::string("UPDATE attachments SET status = 'available', upload_version_id = $4, sha256 = $5, "
                               "object_key = $6, uploaded_at = $7") +
                       kOwnedAttachment + " AND status != 'available' AND object_key = $8",
                   {attachment_id, vault_id, owner_id, upload_version_id, sha256, object_key, uploaded_us, slot_key})
               .affected() > 0;
  });
}

bool PostgresMetadataStore::reset_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                                                    const std::string& attachment_id,
                                                    const std::string& upload_version_id) {
  return pg::write(pool_, [&](Connection& c) {
    // Goes back to pending only from the upload named: a newer one keeps its mark. object_key is
    // left as it stands, so a key pinned by mark_attachment_uploaded remains in the record.
    return c.query(std::string("UPDATE attachments SET status = 'pending', upload_version_id = NULL, sha256 = NULL") +
                       kOwnedAttachment + " AND status = 'uploaded' AND upload_version_id = $4",
                   {attachment_id, vault_id, owner_id, upload_version_id})
               .affected() > 0;
  });
}

bool PostgresMetadataStore::set_attachment_node(const std::string& owner_id, const std::string& vault_id,
                                                const std::string& attachment_id,
                                                const std::optional<std::string>& node_id) {
  return pg::write(pool_, [&](Connection& c) {
    // A node_id of nullopt stores NULL and so detaches the file from its node. The status plays no
    // part: a file still uploading can be moved too.
    return c.query(std::string("UPDATE attachments SET node_id = $4") + kOwnedAttachment,
                   {attachment_id, vault_id, owner_id, node_id})
               .affected() > 0;
  });
}

std::optional<std::string> PostgresMetadataStore::delete_attachment(const std::string& owner_id,
                                                                    const std::string& vault_id,
                                                                    const std::string& attachment_id) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::string> {
    // RETURNING hands back the key of the very row deleted, so no separate read is needed and of
    // two deletions at once only one gets the key.
    auto r = c.query(std::string("DELETE FROM attachments") + kOwnedAttachment + " RETURNING object_key",
                     {attachment_id, vault_id, owner_id});
    if (r.empty()) return std::nullopt;
    return r.text(0, 0);
  });
}

// ---- unlock methods ----

namespace {
// Order shared by the insert and by read_unlock_method, and also used after RETURNING. The table's
// seq column is left out; it serves only for sorting.
constexpr const char* kUnlockColumns = "id, user_id, kind, label, wrapped_master_key, created_at, last_used_at";

UnlockMethodRecord read_unlock_method(const Result& r, int i) {
  UnlockMethodRecord m;
  m.id = r.text(i, 0);
  m.user_id = r.text(i, 1);
  m.kind = r.text(i, 2);
  m.label = r.text(i, 3);
  m.wrapped_master_key = r.text(i, 4);
  m.created_us = r.integer(i, 5);
  // Empty until use_unlock_method first runs for the method.
  m.last_used_us = r.optional_integer(i, 6);
  return m;
}
}  // namespace

bool PostgresMetadataStore::create_unlock_method(const UnlockMethodRecord& m) {
  return pg::write(pool_, [&](Connection& c) {
    // The id is unique per user. A repeated id changes no row and answers false, and the wrapped
    // key already stored is kept; another user may hold the same id. The last column is the
    // literal NULL: a new method has not been used.
    return c.query(std::string("INSERT INTO unlock_methods (") + kUnlockColumns +
                       ") VALUES ($1, $2, $3, $4, $5, $6, NULL) ON CONFLICT (user_id, id) DO NOTHING",
                   {m.id, m.user_id, m.kind, m.label, m.wrapped_master_key, m.created_us})
               .affected() > 0;
  });
}

std::vector<UnlockMethodRecord> PostgresMetadataStore::list_unlock_methods(const std::string& user_id) {
  auto c = pool_.acquire();
  // Newest first; seq settles methods created at the same microsecond.
  auto r = c->query(std::string("SELECT ") + kUnlockColumns +
                        " FROM unlock_methods WHERE user_id = $1 ORDER BY created_at DESC, seq DESC",
                    {user_id});
  std::vector<UnlockMethodRecord> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(read_unlock_method(r, i));
  return out;
}

std::optional<UnlockMethodRecord> PostgresMetadataStore::use_unlock_method(const std::string& user_id,
                                                                           const std::string& method_id,
                                                                           std::int64_t now_us) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<UnlockMethodRecord> {
    // Stamps and reads in one statement, so a method deleted meanwhile cannot be handed out.
    // RETURNING gives the row after the change, so last_used_us in the answer is already now_us,
    // not the time of the use before.
    auto r = c.query(std::string("UPDATE unlock_methods SET last_used_at = $1 WHERE user_id = $2 AND id = $3 "
                                 "RETURNING ") +
                         kUnlockColumns,
                     {now_us, user_id, method_id});
    if (r.empty()) return std::nullopt;
    return read_unlock_method(r, 0);
  });
}

bool PostgresMetadataStore::delete_unlock_method(const std::string& user_id, const std::string& method_id) {
  return pg::write(pool_, [&](Connection& c) {
    // The user is part of the condition, so another account's method id deletes nothing. False
    // also comes back for a second deletion of the same method.
    return c.query("DELETE FROM unlock_methods WHERE user_id = $1 AND id = $2", {user_id, method_id}).affected() > 0;
  });
}

}  // namespace cbn::svc
