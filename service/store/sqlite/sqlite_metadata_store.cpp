/*
 * Keeps accounts, login tokens, vaults with their versions and attachments, and unlock methods as
 * rows in one SQLite database. The constructor brings the schema up to date first; after that,
 * reads take a connection from the pool, while changes go through write(), which hands a lambda
 * the connection to work on. Column lists and read functions are paired by position to turn rows
 * into records. Stored objects are known here only by key: methods that drop vault, version or
 * attachment rows hand the keys back and leave the objects themselves alone. Creating, editing or
 * deleting a vault and adding a version also raise the owner's vaults_revision, which find_token
 * returns with the login.
 */
#include "store/sqlite/sqlite_metadata_store.h"

#include <nlohmann/json.hpp>

#include "store/sqlite/schema.h"

namespace cbn::svc {

using sqlite::Connection;
using sqlite::Statement;

namespace {

// These words are stored in the rows and compared again by find_token and delete_token, so
// changing one would leave the tokens already stored under the old word unfindable.
const char* kind_text(TokenKind kind) { return kind == TokenKind::access ? "access" : "refresh"; }

const char* status_text(AttachmentStatus s) {
  switch (s) {
    case AttachmentStatus::pending: return "pending";
    case AttachmentStatus::uploaded: return "uploaded";
    case AttachmentStatus::available: return "available";
  }
  // Reached only for a value outside the three enumerators; it falls back to the same state that
  // status_of gives to unknown text.
  return "pending";
}

// Text that matches neither word reads as pending, so an unexpected value in the column never
// makes a file look available.
AttachmentStatus status_of(const std::string& s) {
  if (s == "available") return AttachmentStatus::available;
  if (s == "uploaded") return AttachmentStatus::uploaded;
  return AttachmentStatus::pending;
}

// The order is a contract: create_user binds these 16 columns as parameters 1 to 16 and read_user
// reads them as 0 to 15, so key_version is parameter 12 and column 11. A column inserted in the
// middle shifts both. vaults_revision is left out, so a new row gets whatever the schema gives it.
constexpr const char* kUserColumns =
    "id, username, auth_hash, argon2_salt, argon2_m_cost, argon2_t_cost, argon2_p_cost, classical_public_key, "
    "pq_public_key, classical_priv_encrypted, pq_priv_encrypted, key_version, first_name, last_name, email, "
    "created_at";

// Expects a statement that selected kUserColumns and has just stepped onto a row; the numbers
// below are positions in that list.
UserRecord read_user(const Statement& st) {
  UserRecord u;
  u.id = st.text(0);
  u.username = st.text(1);
  u.auth_hash = st.text(2);
  u.keys.argon2_salt = st.text(3);
  u.keys.argon2_params = {static_cast<std::uint32_t>(st.integer(4)), static_cast<std::uint32_t>(st.integer(5)),
                          static_cast<std::uint32_t>(st.integer(6))};
  u.keys.classical_public_key = st.text(7);
  u.keys.pq_public_key = st.text(8);
  u.keys.classical_priv_encrypted = st.text(9);
  u.keys.pq_priv_encrypted = st.text(10);
  u.keys.key_version = st.integer(11);
  u.first_name = st.text(12);
  u.last_name = st.text(13);
  u.email = st.text(14);
  u.created_us = st.integer(15);
  return u;
}

// Used for both the insert in create_vault and the reads through read_vault, so the order must
// match the binds there (1 to 16) and the column numbers here (0 to 15).
constexpr const char* kVaultColumns =
    "id, owner_id, title_encrypted, eph_classical_public, eph_pq_ciphertext, wrapped_dek, vault_color, "
    "vault_note_encrypted, vault_sharing_mode, vault_encryption_mode, max_versions, vault_labels_json, created_at, "
    "updated_at, current_version_id, version_counter";

// An empty list becomes [] and not an empty string, so read_vault finds an array again. dump()
// throws on text that is not valid UTF-8, so such a label makes the surrounding write fail.
std::string labels_json(const std::vector<std::string>& labels) { return nlohmann::json(labels).dump(); }

VaultRecord read_vault(const Statement& st) {
  VaultRecord v;
  v.id = st.text(0);
  v.owner_id = st.text(1);
  v.title_encrypted = st.text(2);
  v.envelope = {st.text(3), st.text(4), st.text(5)};
  v.vault_color = st.optional_text(6);
  v.vault_note_encrypted = st.optional_text(7);
  v.vault_sharing_mode = st.text(8);
  v.vault_encryption_mode = st.text(9);
  v.max_versions = static_cast<std::uint32_t>(st.integer(10));
  // Parsing with exceptions switched off gives a discarded value for malformed text, which is not
  // an array. A damaged labels column thus costs the labels and not the whole vault. Elements that
  // are not strings are dropped: ["a", 3, "b"] reads as a and b.
  auto labels = nlohmann::json::parse(st.text(11), nullptr, false);
  if (labels.is_array()) {
    for (const auto& l : labels) {
      if (l.is_string()) v.vault_labels.push_back(l.get<std::string>());
    }
  }
  v.created_us = st.integer(12);
  v.updated_us = st.integer(13);
  v.current_version_id = st.optional_text(14);
  // This is the running counter and not the number of rows left. A vault that has had 12 versions
  // and keeps 10 after pruning still reports 12.
  v.total_version_count = st.integer(15);
  return v;
}

// Needs a query that names versions as ver and joins its vault as v. The last column is computed
// by comparison with the vault's current_version_id, so no flag has to be moved from row to row
// when a new version is added.
constexpr const char* kVersionColumns =
    "ver.id, ver.vault_id, ver.version_number, ver.size_bytes, ver.sha256, ver.eph_classical_public, "
    "ver.eph_pq_ciphertext, ver.wrapped_dek, ver.object_key, ver.saved_at, "
    "(ver.id = v.current_version_id)";

VersionRecord read_version(const Statement& st) {
  VersionRecord r;
  r.id = st.text(0);
  r.vault_id = st.text(1);
  r.version_number = st.integer(2);
  r.size_bytes = st.integer(3);
  r.sha256 = st.text(4);
  r.envelope = {st.text(5), st.text(6), st.text(7)};
  r.object_key = st.text(8);
  r.saved_us = st.integer(9);
  r.is_latest = st.integer(10) != 0;
  return r;
}

// The a. prefix is needed because get_attachment joins vaults, which has its own id and
// created_at; without it those names would be ambiguous. Positions match read_attachment.
constexpr const char* kAttachmentColumns =
    "a.id, a.vault_id, a.node_id, a.name, a.content_type, a.size_bytes, a.encrypted, a.encryption_meta_json, "
    "a.status, a.object_key, a.upload_version_id, a.sha256, a.created_at, a.uploaded_at";

AttachmentRecord read_attachment(const Statement& st) {
  AttachmentRecord a;
  a.id = st.text(0);
  a.vault_id = st.text(1);
  a.node_id = st.optional_text(2);
  a.name = st.text(3);
  a.content_type = st.text(4);
  a.size_bytes = st.integer(5);
  a.encrypted = st.integer(6) != 0;
  a.encryption_meta_json = st.text(7);
  a.status = status_of(st.text(8));
  a.object_key = st.text(9);
  a.upload_version_id = st.optional_text(10);
  a.sha256 = st.optional_text(11);
  a.created_us = st.integer(12);
  // A NULL upload time leaves uploaded_us unset, so a file that was never finished can be told
  // apart from one with time 0.
  if (!st.is_null(13)) a.uploaded_us = st.integer(13);
  return a;
}

// False covers both a vault that does not exist and one that belongs to somebody else, so callers
// give the same answer for both. Later statements that filter by vault id alone rely on this check
// having passed on the same connection.
bool owns_vault(Connection& c, const std::string& owner_id, const std::string& vault_id) {
  auto st = c.prepare("SELECT 1 FROM vaults WHERE id = ? AND owner_id = ?");
  st.bind(1, vault_id).bind(2, owner_id);
  return st.step();
}

// The addition happens inside the UPDATE, so no value is read first and written back stale. Call
// it in the same write as the change it announces, so that the two are stored together. An unknown
// owner matches no row and nothing happens.
void bump_revision(Connection& c, const std::string& owner_id) {
  auto st = c.prepare("UPDATE users SET vaults_revision = vaults_revision + 1 WHERE id = ?");
  st.bind(1, owner_id).run();
}

// Deletes the oldest versions beyond the limit, never the current one.
std::vector<std::string> prune_versions(Connection& c, const std::string& vault_id) {
  // The limit and the current version are read from the vault row here, so a caller that changes
  // either must write it before calling. update_vault_meta stores max_versions first, and
  // add_version stores the new current_version_id first.
  std::int64_t limit = 0;
  std::optional<std::string> current;
  {
    auto st = c.prepare("SELECT max_versions, current_version_id FROM vaults WHERE id = ?");
    st.bind(1, vault_id);
    if (!st.step()) return {};
    limit = st.integer(0);
    current = st.optional_text(1);
  }
  std::int64_t count = 0;
  {
    auto st = c.prepare("SELECT COUNT(*) FROM versions WHERE vault_id = ?");
    st.bind(1, vault_id);
    if (st.step()) count = st.integer(0);
  }
  std::vector<std::string> pruned_ids, pruned_keys;
  // The guard also protects the query: SQLite takes a negative LIMIT as no limit, so running it
  // with fewer rows than allowed would select all but the current version.
  if (count > limit) {
    // With max_versions 3 and versions 1 to 5, of which 5 is current, LIMIT 2 picks 1 and 2. With
    // a limit of 0 it asks for 5 rows but finds 4, so the current one stays. IS NOT is used
    // because a comparison by != with a NULL current id would match nothing, while IS NOT matches
    // all rows.
    auto st = c.prepare(
        "SELECT id, object_key FROM versions WHERE vault_id = ? AND id IS NOT ? ORDER BY version_number ASC LIMIT ?");
    st.bind(1, vault_id).bind(2, current).bind(3, count - limit);
    while (st.step()) {
      pruned_ids.push_back(st.text(0));
      pruned_keys.push_back(st.text(1));
    }
  }
  // The ids were collected first, so the table is not changed while the SELECT above is still
  // walking it.
  for (const auto& id : pruned_ids) {
    auto st = c.prepare("DELETE FROM versions WHERE id = ?");
    st.bind(1, id).run();
  }
  // Keys of the rows just deleted, empty when the vault was within its limit or does not exist.
  return pruned_keys;
}

// Gathers the keys of versions, attachments, publications and shares that hang on one vault. It
// must run before the vault is deleted, since the joins need those rows. The list is not made
// unique: a key found by two queries appears twice.
std::vector<std::string> object_keys_of_vault(Connection& c, const std::string& vault_id) {
  std::vector<std::string> keys;
  {
    auto st = c.prepare("SELECT object_key FROM versions WHERE vault_id = ?");
    st.bind(1, vault_id);
    while (st.step()) keys.push_back(st.text(0));
  }
  {
    auto st = c.prepare("SELECT object_key FROM attachments WHERE vault_id = ?");
    st.bind(1, vault_id);
    while (st.step()) keys.push_back(st.text(0));
  }
  {
    // A generation or file without an object has a NULL key and is skipped. Each plain ? is a
    // parameter of its own, so the vault id is bound twice, once for each half of the UNION.
    auto st = c.prepare(
        "SELECT g.payload_key FROM publication_generations g JOIN publications p ON p.id = g.publication_id "
        "WHERE p.vault_id = ? AND g.payload_key IS NOT NULL "
        "UNION ALL SELECT f.object_key FROM publication_files f JOIN publication_generations g "
        "ON g.id = f.generation_id JOIN publications p ON p.id = g.publication_id "
        "WHERE p.vault_id = ? AND f.object_key IS NOT NULL");
    st.bind(1, vault_id).bind(2, vault_id);
    while (st.step()) keys.push_back(st.text(0));
  }
  {
    auto st = c.prepare(
        "SELECT object_key FROM shares WHERE vault_id = ? UNION ALL SELECT a.object_key FROM share_attachments a "
        "JOIN shares s ON s.id = a.share_id WHERE s.vault_id = ?");
    st.bind(1, vault_id).bind(2, vault_id);
    while (st.step()) keys.push_back(st.text(0));
  }
  return keys;
}

}  // namespace

// The return type is deduced from the body, so this definition has to stand above the first method
// that calls it, and it can be used only within this source file. Whatever the lambda returns is
// handed on as the method's result.
template <typename Fn>
auto SqliteMetadataStore::write(Fn&& fn) {
  return sqlite::in_write(pool_, std::forward<Fn>(fn));
}

// A request for 0 connections is raised to 1, since the constructor itself already needs one for
// the migration.
SqliteMetadataStore::SqliteMetadataStore(const std::filesystem::path& db_path, std::size_t connections)
    : owner_(db_path), pool_(db_path.string(), connections < 1 ? 1 : connections) {
  // The writer lock is taken before the connection, the same order as in rotate_credentials; keep
  // it so in new code that takes both. migrate runs its own transaction, so it gets the bare
  // connection and does not go through write().
  std::lock_guard lock(pool_.write_mutex());
  auto conn = pool_.acquire();
  sqlite::migrate(*conn);
}

// ---- users ----

bool SqliteMetadataStore::create_user(const UserRecord& u) {
  return write([&](Connection& c) {
    {
      // The check and the insert share one write, so two sign-ups for the same name cannot both
      // find it free. The second one sees the first row and gets false, with nothing inserted.
      auto st = c.prepare("SELECT 1 FROM users WHERE username = ?");
      st.bind(1, u.username);
      if (st.step()) return false;
    }
    auto st = c.prepare(std::string("INSERT INTO users (") + kUserColumns +
                        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, u.id).bind(2, u.username).bind(3, u.auth_hash).bind(4, u.keys.argon2_salt);
    st.bind(5, std::int64_t{u.keys.argon2_params.m_cost}).bind(6, std::int64_t{u.keys.argon2_params.t_cost});
    st.bind(7, std::int64_t{u.keys.argon2_params.p_cost});
    st.bind(8, u.keys.classical_public_key).bind(9, u.keys.pq_public_key);
    st.bind(10, u.keys.classical_priv_encrypted).bind(11, u.keys.pq_priv_encrypted);
    st.bind(12, u.keys.key_version).bind(13, u.first_name).bind(14, u.last_name).bind(15, u.email);
    st.bind(16, u.created_us);
    st.run();
    return true;
  });
}

std::optional<UserRecord> SqliteMetadataStore::find_user_by_name(const std::string& username) {
  auto c = pool_.acquire();
  auto st = c->prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE username = ?");
  st.bind(1, username);
  if (!st.step()) return std::nullopt;
  return read_user(st);
}

std::optional<UserRecord> SqliteMetadataStore::find_user(const std::string& user_id) {
  auto c = pool_.acquire();
  auto st = c->prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
  st.bind(1, user_id);
  if (!st.step()) return std::nullopt;
  return read_user(st);
}

// SQLite counts rows that matched, not rows whose values differ. Saving the same profile again
// therefore still returns true, and false means that there is no such user.
bool SqliteMetadataStore::update_profile(const std::string& user_id, const ProfileUpdate& p) {
  return write([&](Connection& c) {
    auto st = c.prepare("UPDATE users SET first_name = ?, last_name = ?, email = ? WHERE id = ?");
    st.bind(1, p.first_name).bind(2, p.last_name).bind(3, p.email).bind(4, user_id).run();
    return c.changes() > 0;
  });
}

// Returns nullopt when the user does not exist and an empty list when the user existed but had no
// stored objects, so the two must not be treated alike.
std::optional<std::vector<std::string>> SqliteMetadataStore::delete_user(const std::string& user_id) {
  return write([&](Connection& c) -> std::optional<std::vector<std::string>> {
    // Ids are collected before their keys are looked up, so the first query is finished when
    // object_keys_of_vault starts its own.
    std::vector<std::string> vault_ids;
    {
      auto st = c.prepare("SELECT id FROM vaults WHERE owner_id = ?");
      st.bind(1, user_id);
      while (st.step()) vault_ids.push_back(st.text(0));
    }
    std::vector<std::string> keys;
    for (const auto& v : vault_ids) {
      auto k = object_keys_of_vault(c, v);
      keys.insert(keys.end(), k.begin(), k.end());
    }
    {
      // A brand logo belongs to the user and not to a vault, so object_keys_of_vault does not find
      // it.
      auto st = c.prepare("SELECT logo_object_key FROM brands WHERE user_id = ? AND logo_object_key IS NOT NULL");
      st.bind(1, user_id);
      while (st.step()) keys.push_back(st.text(0));
    }
    auto st = c.prepare("DELETE FROM users WHERE id = ?");
    st.bind(1, user_id).run();
    // changes() reports on the latest statement that modified rows, so this test has to follow the
    // DELETE directly.
    if (c.changes() == 0) return std::nullopt;
    return keys;
  });
}

// nullopt means that nothing was ever saved for this user, which differs from a saved empty
// object.
std::optional<std::string> SqliteMetadataStore::settings_json(const std::string& user_id) {
  auto c = pool_.acquire();
  auto st = c->prepare("SELECT settings_json FROM account_settings WHERE user_id = ?");
  st.bind(1, user_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// Merges a patch into the stored settings within one write, so two patches to different keys both
// survive. patch_object must be valid JSON, because its parse throws, and an object, because a
// merge patch of another type replaces the whole record.
bool SqliteMetadataStore::patch_settings_json(const std::string& user_id, const std::string& patch_object,
                                              std::size_t max_bytes) {
  return write([&](Connection& c) {
    // Starts from an empty object, which also stands in when the user has no row or the stored
    // text is not an object. Stored {"a":1,"b":2} patched with {"b":null,"c":3} becomes
    // {"a":1,"c":3}.
    nlohmann::json record = nlohmann::json::object();
    {
      auto st = c.prepare("SELECT settings_json FROM account_settings WHERE user_id = ?");
      st.bind(1, user_id);
      if (st.step()) {
        auto j = nlohmann::json::parse(st.text(0), nullptr, false);
        if (j.is_object()) record = std::move(j);
      }
    }
    // A null value takes the setting back to its default.
    record.merge_patch(nlohmann::json::parse(patch_object));
    const std::string json = record.dump();
    // The limit applies to the merged text in bytes and not to the patch, so many small patches
    // cannot grow the record past it. On refusal the stored row stays as it was.
    if (json.size() > max_bytes) return false;
    // Inserts the first record of a user and overwrites a later one; excluded is SQLite's name for
    // the row that failed to insert.
    auto st = c.prepare(
        "INSERT INTO account_settings (user_id, settings_json) VALUES (?, ?) "
        "ON CONFLICT(user_id) DO UPDATE SET settings_json = excluded.settings_json");
    st.bind(1, user_id).bind(2, json).run();
    return true;
  });
}

// ---- tokens ----

void SqliteMetadataStore::insert_tokens(const std::vector<NewToken>& tokens) {
  write([&](Connection& c) {
    for (const auto& t : tokens) {
      auto st = c.prepare("INSERT INTO tokens (token_hash, user_id, kind, expires_at) VALUES (?, ?, ?, ?)");
      st.bind(1, t.token_hash).bind(2, t.user_id).bind(3, kind_text(t.kind)).bind(4, t.expires_us).run();
    }
    return true;
  });
}

std::optional<Principal> SqliteMetadataStore::find_token(const std::string& token_hash, TokenKind kind,
                                                         std::int64_t now_us) {
  // Used for both the cache lookup and the later put, so both refer to the same point in time.
  const std::uint64_t epoch = sqlite::write_epoch();  // before the read begins
  // A hit answers without taking a connection from the pool. A miss falls through to the query,
  // and unknown tokens are not cached, so each of those reaches the database.
  if (auto hit = tokens_.find(token_hash, kind, now_us, epoch)) return hit;
  // Every authenticated request that misses runs this: the text is built once.
  static const std::string sql =
      "SELECT u.id, u.username, u.vaults_revision, t.expires_at FROM tokens t JOIN users u ON u.id = t.user_id "
      "WHERE t.token_hash = ? AND t.kind = ? AND t.expires_at > ?";
  auto c = pool_.acquire();
  auto st = c->prepare(sql);
  st.bind(1, token_hash).bind(2, kind_text(kind)).bind(3, now_us);
  if (!st.step()) return std::nullopt;
  // vaults_revision is read in the same row as the token, so the caller learns the account's
  // current revision without a second query.
  Principal found{st.text(0), st.text(1), st.integer(2)};
  // Stored with the epoch taken before the SELECT and not with a fresh one. If another write lands
  // in between, the entry must not claim to be newer than the rows it was built from. The token's
  // own expiry goes along, since the epoch says nothing about time passing.
  tokens_.put(token_hash, kind, found, st.integer(3), epoch);
  return found;
}

void SqliteMetadataStore::delete_expired_tokens(std::int64_t now_us) {
  write([&](Connection& c) {
    // The exact opposite of the expires_at > ? test in find_token. With expires_at 1000 a token
    // still works at 999, and at 1000 it is refused and may be deleted.
    auto st = c.prepare("DELETE FROM tokens WHERE expires_at <= ?");
    st.bind(1, now_us).run();
    return true;
  });
}

// The kind must match as well as the hash, so a refresh token is not removed by a request that
// names it as an access token. A token that is already gone is no error.
void SqliteMetadataStore::delete_token(const std::string& token_hash, TokenKind kind) {
  write([&](Connection& c) {
    auto st = c.prepare("DELETE FROM tokens WHERE token_hash = ? AND kind = ?");
    st.bind(1, token_hash).bind(2, kind_text(kind)).run();
    return true;
  });
}

// ---- vaults ----

void SqliteMetadataStore::create_vault(const VaultRecord& v) {
  write([&](Connection& c) {
    auto st = c.prepare(std::string("INSERT INTO vaults (") + kVaultColumns +
                        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, v.id).bind(2, v.owner_id).bind(3, v.title_encrypted).bind(4, v.envelope.eph_classical_public);
    st.bind(5, v.envelope.eph_pq_ciphertext).bind(6, v.envelope.wrapped_dek).bind(7, v.vault_color);
    st.bind(8, v.vault_note_encrypted).bind(9, v.vault_sharing_mode).bind(10, v.vault_encryption_mode);
    st.bind(11, std::int64_t{v.max_versions}).bind(12, labels_json(v.vault_labels)).bind(13, v.created_us);
    st.bind(14, v.updated_us).bind(15, v.current_version_id).bind(16, v.total_version_count);
    st.run();
    bump_revision(c, v.owner_id);
    return true;
  });
}

// Newest first; the id settles the order of vaults created at the same moment, so the list does
// not change from call to call.
std::vector<VaultRecord> SqliteMetadataStore::list_vaults(const std::string& owner_id) {
  auto c = pool_.acquire();
  auto st = c->prepare(std::string("SELECT ") + kVaultColumns +
                       " FROM vaults WHERE owner_id = ? ORDER BY created_at DESC, id");
  st.bind(1, owner_id);
  std::vector<VaultRecord> out;
  while (st.step()) out.push_back(read_vault(st));
  return out;
}

std::optional<VaultRecord> SqliteMetadataStore::get_vault(const std::string& owner_id, const std::string& vault_id) {
  auto c = pool_.acquire();
  auto st = c->prepare(std::string("SELECT ") + kVaultColumns + " FROM vaults WHERE id = ? AND owner_id = ?");
  st.bind(1, vault_id).bind(2, owner_id);
  if (!st.step()) return std::nullopt;
  return read_vault(st);
}

// Replaces the envelope of the vault row only. Versions carry their own copy, taken by add_version
// when they were saved, so the older ones keep the envelope they were stored with.
bool SqliteMetadataStore::update_vault_keys(const std::string& owner_id, const std::string& vault_id,
                                            const VaultKeysUpdate& u, std::int64_t now_us) {
  return write([&](Connection& c) {
    auto st = c.prepare(
        "UPDATE vaults SET title_encrypted = ?, eph_classical_public = ?, eph_pq_ciphertext = ?, wrapped_dek = ?, "
        "updated_at = ? WHERE id = ? AND owner_id = ?");
    st.bind(1, u.title_encrypted).bind(2, u.envelope.eph_classical_public).bind(3, u.envelope.eph_pq_ciphertext);
    st.bind(4, u.envelope.wrapped_dek).bind(5, now_us).bind(6, vault_id).bind(7, owner_id).run();
    // Leaves before the revision is raised when the vault is missing or belongs to another owner.
    if (c.changes() == 0) return false;
    bump_revision(c, owner_id);
    return true;
  });
}

// Changes only the fields that are set in the update. nullopt means that the owner has no such
// vault; an empty list means that the update went through and no version was pruned.
std::optional<std::vector<std::string>> SqliteMetadataStore::update_vault_meta(const std::string& owner_id,
                                                                               const std::string& vault_id,
                                                                               const VaultMetaUpdate& u,
                                                                               std::int64_t now_us) {
  return write([&](Connection& c) -> std::optional<std::vector<std::string>> {
    if (!owns_vault(c, owner_id, vault_id)) return std::nullopt;
    // The column name is joined into the SQL because SQLite cannot bind names. It must stay one of
    // the literals below and never come from input; the value is bound. The filter by id alone is
    // enough, as ownership was checked above.
    auto set_text = [&](const char* column, const std::optional<std::string>& value) {
      auto st = c.prepare(std::string("UPDATE vaults SET ") + column + " = ? WHERE id = ?");
      st.bind(1, value).bind(2, vault_id).run();
    };
    if (u.title_encrypted) set_text("title_encrypted", *u.title_encrypted);
    if (u.vault_color) set_text("vault_color", *u.vault_color);
    if (u.vault_note_encrypted) set_text("vault_note_encrypted", *u.vault_note_encrypted);
    if (u.vault_sharing_mode) set_text("vault_sharing_mode", *u.vault_sharing_mode);
    if (u.vault_encryption_mode) set_text("vault_encryption_mode", *u.vault_encryption_mode);
    if (u.vault_labels) set_text("vault_labels_json", labels_json(*u.vault_labels));
    std::vector<std::string> pruned;
    // Lowering the limit takes effect at once and not only with the next version: going from 10 to
    // 3 with 8 versions stored deletes 5 and returns their keys.
    if (u.max_versions) {
      auto st = c.prepare("UPDATE vaults SET max_versions = ? WHERE id = ?");
      st.bind(1, std::int64_t{*u.max_versions}).bind(2, vault_id).run();
      pruned = prune_versions(c, vault_id);
    }
    // Runs even when no field was set, so an empty update still moves updated_at and the revision.
    auto st = c.prepare("UPDATE vaults SET updated_at = ? WHERE id = ?");
    st.bind(1, now_us).bind(2, vault_id).run();
    bump_revision(c, owner_id);
    return pruned;
  });
}

std::optional<std::vector<std::string>> SqliteMetadataStore::delete_vault(const std::string& owner_id,
                                                                          const std::string& vault_id) {
  return write([&](Connection& c) -> std::optional<std::vector<std::string>> {
    if (!owns_vault(c, owner_id, vault_id)) return std::nullopt;
    // Has to come before the DELETE, as the keys are looked up through rows tied to this vault.
    // The caller gets them as the only remaining record of what the vault stored.
    auto keys = object_keys_of_vault(c, vault_id);
    auto st = c.prepare("DELETE FROM vaults WHERE id = ?");
    st.bind(1, vault_id).run();
    bump_revision(c, owner_id);
    return keys;
  });
}

// Saves a new version and makes it the current one in a single write, so the row, the counter and
// the current id cannot drift apart. nullopt means that the owner has no such vault.
std::optional<AddedVersion> SqliteMetadataStore::add_version(const std::string& owner_id, const std::string& vault_id,
                                                             const NewVersion& nv) {
  return write([&](Connection& c) -> std::optional<AddedVersion> {
    DekEnvelope env;
    std::int64_t number = 0;
    {
      auto st = c.prepare(
          "SELECT eph_classical_public, eph_pq_ciphertext, wrapped_dek, version_counter FROM vaults "
          "WHERE id = ? AND owner_id = ?");
      st.bind(1, vault_id).bind(2, owner_id);
      if (!st.step()) return std::nullopt;
      // The version gets a copy of the vault's envelope as it stands now. A later
      // update_vault_keys changes the vault's copy and leaves this one alone.
      env = {st.text(0), st.text(1), st.text(2)};
      // Counts from the stored counter and not from the highest row, so a number is not used again
      // after a delete. If the counter is 6 and version 5 was deleted, the next one is still 7.
      number = st.integer(3) + 1;
    }
    {
      auto st = c.prepare(
          "INSERT INTO versions (id, vault_id, version_number, size_bytes, sha256, eph_classical_public, "
          "eph_pq_ciphertext, wrapped_dek, object_key, saved_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      st.bind(1, nv.id).bind(2, vault_id).bind(3, number).bind(4, nv.size_bytes).bind(5, nv.sha256);
      st.bind(6, env.eph_classical_public).bind(7, env.eph_pq_ciphertext).bind(8, env.wrapped_dek);
      st.bind(9, nv.object_key).bind(10, nv.saved_us).run();
    }
    {
      auto st = c.prepare("UPDATE vaults SET current_version_id = ?, version_counter = ?, updated_at = ? WHERE id = ?");
      st.bind(1, nv.id).bind(2, number).bind(3, nv.saved_us).bind(4, vault_id).run();
    }
    AddedVersion out;
    out.version_number = number;
    // Pruning must come after the update above. By now the new version is the current one and
    // protected, while the previous one may go: with max_versions 1, saving version 7 removes
    // version 6.
    out.pruned_object_keys = prune_versions(c, vault_id);
    bump_revision(c, owner_id);
    return out;
  });
}

std::optional<std::vector<VersionRecord>> SqliteMetadataStore::list_versions(const std::string& owner_id,
                                                                             const std::string& vault_id) {
  auto c = pool_.acquire();
  // One read transaction, so the ownership check and the rows agree.
  c->exec("BEGIN");
  // Closes the read transaction on each way out, including the early return and an exception. It
  // is declared after the connection handle and before the statement, so destruction runs
  // statement, COMMIT, handle, and the connection does not go back to the pool inside an open
  // transaction. Exceptions are swallowed because one that leaves a destructor ends the program.
  struct End {
    sqlite::Connection& c;
    ~End() {
      try {
        c.exec("COMMIT");
      } catch (...) {
      }
    }
  } end{*c};
  // nullopt tells a missing or foreign vault apart from an owned vault without versions, which
  // gives an empty list.
  if (!owns_vault(*c, owner_id, vault_id)) return std::nullopt;
  auto st = c->prepare(std::string("SELECT ") + kVersionColumns +
                       " FROM versions ver JOIN vaults v ON v.id = ver.vault_id WHERE ver.vault_id = ? "
                       "ORDER BY ver.version_number DESC");
  st.bind(1, vault_id);
  std::vector<VersionRecord> out;
  while (st.step()) out.push_back(read_version(st));
  return out;
}

std::optional<VersionRecord> SqliteMetadataStore::get_version(const std::string& owner_id, const std::string& vault_id,
                                                              const std::string& version_id) {
  auto c = pool_.acquire();
  // An empty version_id asks for the current version. If the vault has none, the comparison with
  // NULL matches no row and the result is nullopt.
  const std::string where = version_id.empty() ? "ver.id = v.current_version_id" : "ver.id = ?3";
  auto st = c->prepare(std::string("SELECT ") + kVersionColumns +
                       " FROM versions ver JOIN vaults v ON v.id = ver.vault_id WHERE v.id = ?1 AND v.owner_id = ?2 "
                       "AND " +
                       where);
  st.bind(1, vault_id).bind(2, owner_id);
  // Parameter 3 exists only in the text that asks for a given id, so it is bound only then; the
  // numbered form ?3 keeps the positions of the other two fixed in both texts.
  if (!version_id.empty()) st.bind(3, version_id);
  if (!st.step()) return std::nullopt;
  return read_version(st);
}

// Deletes one version that is not the current one. The key is written to object_key only when the
// row is really deleted; for the other results the caller's string stays untouched, and a null
// pointer is accepted.
DeleteVersionResult SqliteMetadataStore::delete_version(const std::string& owner_id, const std::string& vault_id,
                                                        const std::string& version_id, std::string* object_key) {
  return write([&](Connection& c) {
    // One query answers both questions: no row means that the version is unknown or not the
    // owner's, and the second column tells whether it is the current one. Deleting that one would
    // leave current_version_id pointing at nothing.
    auto st = c.prepare(
        "SELECT ver.object_key, (ver.id = v.current_version_id) FROM versions ver JOIN vaults v "
        "ON v.id = ver.vault_id WHERE ver.id = ? AND v.id = ? AND v.owner_id = ?");
    st.bind(1, version_id).bind(2, vault_id).bind(3, owner_id);
    if (!st.step()) return DeleteVersionResult::not_found;
    if (st.integer(1) != 0) return DeleteVersionResult::is_current;
    if (object_key) *object_key = st.text(0);
    auto del = c.prepare("DELETE FROM versions WHERE id = ?");
    del.bind(1, version_id).run();
    return DeleteVersionResult::deleted;
  });
}

std::vector<std::string> SqliteMetadataStore::referenced_object_keys() {
  // A record still waiting for a browser's upload under a bare key (made
  // before records named their slot) is read as that slot: no version under
  // it is named, so uploads never completed are swept like any slot's.
  auto c = pool_.acquire();
  // UNION, unlike UNION ALL, removes duplicates across the tables, so a key used by several rows
  // comes back once. A pending attachment under abc is listed as abc#, while an uploaded one under
  // abc stays abc. For shares the rewrite also needs upload_version to be NULL.
  auto st = c->prepare(
      "SELECT object_key FROM versions "
      "UNION SELECT CASE WHEN status = 'pending' AND instr(object_key, '#') = 0 THEN object_key || '#' "
      "ELSE object_key END FROM attachments "
      "UNION SELECT CASE WHEN status != 'available' AND upload_version IS NULL AND instr(object_key, '#') = 0 "
      "THEN object_key || '#' ELSE object_key END FROM shares "
      "UNION SELECT CASE WHEN status != 'available' AND upload_version IS NULL AND instr(object_key, '#') = 0 "
      "THEN object_key || '#' ELSE object_key END FROM share_attachments "
      "UNION SELECT payload_key FROM publication_generations WHERE payload_key IS NOT NULL "
      "UNION SELECT object_key FROM publication_files WHERE object_key IS NOT NULL "
      "UNION SELECT logo_object_key FROM brands WHERE logo_object_key IS NOT NULL");
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::vector<VaultUsage> SqliteMetadataStore::storage_usage(const std::string& owner_id) {
  auto c = pool_.acquire();
  // A vault's lobby picture, told by the role the client writes into the file's metadata.
  static const std::string preview =
      "(CASE WHEN json_valid(encryption_meta_json) "
      "THEN COALESCE(json_extract(encryption_meta_json, '$.duskfold_role') = 'vault_preview', 0) ELSE 0 END)";
  // Shared by the three sums below, so they count the same files and differ only in the preview
  // test. That test yields 0 or 1 and not NULL: without its COALESCE, a file with no role would
  // fail both the test and its NOT and vanish from both sums. json_valid comes first because
  // json_extract raises an error on malformed text.
  static const std::string files = "FROM attachments WHERE vault_id = v.id AND status = 'available' AND ";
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
      "FROM vaults v WHERE v.owner_id = ? ORDER BY v.created_at DESC, v.id";
  auto st = c->prepare(sql);
  st.bind(1, owner_id);
  std::vector<VaultUsage> out;
  while (st.step()) {
    // In order: vault id, number of versions, their bytes, number of available files other than
    // the preview, their bytes, and the bytes of the preview. A preview is thus not counted as a
    // file, though its size is reported.
    out.push_back({st.text(0), st.integer(1), st.integer(2), st.integer(3), st.integer(4), st.integer(5)});
  }
  return out;
}

// ---- attachments ----

bool SqliteMetadataStore::create_attachment(const std::string& owner_id, const AttachmentRecord& a) {
  return write([&](Connection& c) {
    // Ownership is checked in the same write as the insert, so the vault cannot change hands or
    // disappear in between.
    if (!owns_vault(c, owner_id, a.vault_id)) return false;
    auto st = c.prepare(
        "INSERT INTO attachments (id, vault_id, node_id, name, content_type, size_bytes, encrypted, "
        "encryption_meta_json, status, object_key, upload_version_id, sha256, created_at, uploaded_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, a.id).bind(2, a.vault_id).bind(3, a.node_id).bind(4, a.name).bind(5, a.content_type);
    st.bind(6, a.size_bytes).bind(7, std::int64_t{a.encrypted ? 1 : 0}).bind(8, a.encryption_meta_json);
    st.bind(9, status_text(a.status)).bind(10, a.object_key).bind(11, a.upload_version_id).bind(12, a.sha256);
    st.bind(13, a.created_us);
    // An absent upload time is stored as NULL, which read_attachment turns back into an unset
    // field.
    if (a.uploaded_us) {
      st.bind(14, *a.uploaded_us);
    } else {
      st.bind_null(14);
    }
    st.run();
    return true;
  });
}

// nullopt stands for a vault that is missing or not the owner's, an empty list for an owned vault
// without files.
std::optional<std::vector<AttachmentRecord>> SqliteMetadataStore::list_attachments(const std::string& owner_id,
                                                                                   const std::string& vault_id) {
  auto c = pool_.acquire();
  if (!owns_vault(*c, owner_id, vault_id)) return std::nullopt;
  auto st = c->prepare(std::string("SELECT ") + kAttachmentColumns +
                       " FROM attachments a WHERE a.vault_id = ? ORDER BY a.created_at, a.id");
  st.bind(1, vault_id);
  std::vector<AttachmentRecord> out;
  while (st.step()) out.push_back(read_attachment(st));
  return out;
}

// All three ids must fit together, so an attachment asked for under the wrong vault or owner is
// simply not found.
std::optional<AttachmentRecord> SqliteMetadataStore::get_attachment(const std::string& owner_id,
                                                                    const std::string& vault_id,
                                                                    const std::string& attachment_id) {
  auto c = pool_.acquire();
  auto st = c->prepare(std::string("SELECT ") + kAttachmentColumns +
                       " FROM attachments a JOIN vaults v ON v.id = a.vault_id "
                       "WHERE a.id = ? AND a.vault_id = ? AND v.owner_id = ?");
  st.bind(1, attachment_id).bind(2, vault_id).bind(3, owner_id);
  if (!st.step()) return std::nullopt;
  return read_attachment(st);
}

namespace {
// Shared tail for statements on one attachment. Its parameters are attachment id, vault id and
// owner id, in that order, and they follow those of the text before it: in set_attachment_node the
// node is 1 and these are 2, 3 and 4. The subselect stands in for a join, so the tail fits SELECT
// and UPDATE alike.
constexpr const char* kOwnedAttachment =
    " WHERE id = ? AND vault_id = ? AND vault_id IN (SELECT id FROM vaults WHERE owner_id = ?)";
}

// Moves an attachment to uploaded and points it at the new object. It accepts a row that is
// already uploaded, so a repeated upload replaces the earlier one, but not an available one. The
// returned text is the object key the row held before, which the row itself no longer knows.
std::optional<std::string> SqliteMetadataStore::mark_attachment_uploaded(
    const std::string& owner_id, const std::string& vault_id, const std::string& attachment_id,
    const std::string& upload_version_id, const std::string& sha256, const std::string& object_key) {
  return write([&](Connection& c) -> std::optional<std::string> {
    std::string previous;
    {
      auto st = c.prepare(std::string("SELECT object_key FROM attachments") + kOwnedAttachment +
                          " AND status != 'available'");
      st.bind(1, attachment_id).bind(2, vault_id).bind(3, owner_id);
      if (!st.step()) return std::nullopt;
      previous = st.text(0);
    }
    // Filters by id alone, because the SELECT in the same write has already proved owner, vault
    // and status.
    auto st = c.prepare(
        "UPDATE attachments SET status = 'uploaded', upload_version_id = ?, sha256 = ?, object_key = ? WHERE id = ?");
    st.bind(1, upload_version_id).bind(2, sha256).bind(3, object_key).bind(4, attachment_id).run();
    return previous;
  });
}

bool SqliteMetadataStore::mark_attachment_available(const std::string& owner_id, const std::string& vault_id,
                                                    const std::string& attachment_id,
                                                    const std::string& upload_version_id, std::int64_t uploaded_us) {
  return write([&](Connection& c) {
    // Only the upload that is still recorded can be made available. If upload B replaced A after A
    // was marked uploaded, a late call for A matches no row and returns false, and B stays as it
    // is.
    auto st = c.prepare(std::string("UPDATE attachments SET status = 'available', uploaded_at = ?") + kOwnedAttachment +
                        " AND status = 'uploaded' AND upload_version_id = ?");
    st.bind(1, uploaded_us).bind(2, attachment_id).bind(3, vault_id).bind(4, owner_id).bind(5, upload_version_id).run();
    return c.changes() > 0;
  });
}

// Takes an attachment straight to available, without the separate uploaded step. It succeeds only
// while the row still holds slot_key, which this same update replaces with object_key. Of two
// calls that complete the same slot, the second finds the row available already and returns false.
bool SqliteMetadataStore::complete_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                                                     const std::string& attachment_id, const std::string& slot_key,
                                                     const std::string& upload_version_id, const std::string& sha256,
                                                     const std::string& object_key, std::int64_t uploaded_us) {
  return write([&](Connection& c) {
    auto st = c.prepare(
        "UPDATE attachments SET status = 'available', upload_version_id = ?, sha256 = ?, object_key = ?, "
        "uploaded_at = ? WHERE id = ? AND vault_id = ? AND vault_id IN (SELECT id FROM vaults WHERE owner_id = ?) "
        "AND status != 'available' AND object_key = ?");
    st.bind(1, upload_version_id)
        .bind(2, sha256)
        .bind(3, object_key)
        .bind(4, uploaded_us)
        .bind(5, attachment_id)
        .bind(6, vault_id)
        .bind(7, owner_id)
        .bind(8, slot_key)
        .run();
    return c.changes() > 0;
  });
}

// Takes a failed upload back to pending so that it can be tried again. The upload version must
// still match, so a late reset for an older upload does not undo a newer one, and an available
// file is never reset.
bool SqliteMetadataStore::reset_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                                                  const std::string& attachment_id,
                                                  const std::string& upload_version_id) {
  return write([&](Connection& c) {
    auto st = c.prepare(std::string("UPDATE attachments SET status = 'pending', upload_version_id = NULL, "
                                    "sha256 = NULL") +
                        kOwnedAttachment + " AND status = 'uploaded' AND upload_version_id = ?");
    st.bind(1, attachment_id).bind(2, vault_id).bind(3, owner_id).bind(4, upload_version_id).run();
    return c.changes() > 0;
  });
}

// Works in any status, since placing a file is independent of its upload. A node_id without a
// value clears the placement.
bool SqliteMetadataStore::set_attachment_node(const std::string& owner_id, const std::string& vault_id,
                                              const std::string& attachment_id,
                                              const std::optional<std::string>& node_id) {
  return write([&](Connection& c) {
    auto st = c.prepare(std::string("UPDATE attachments SET node_id = ?") + kOwnedAttachment);
    st.bind(1, node_id).bind(2, attachment_id).bind(3, vault_id).bind(4, owner_id).run();
    return c.changes() > 0;
  });
}

std::optional<std::string> SqliteMetadataStore::delete_attachment(const std::string& owner_id,
                                                                  const std::string& vault_id,
                                                                  const std::string& attachment_id) {
  // The key is read and the row deleted in one write, so the returned key is the one the row held
  // at the end, even if an upload changed it shortly before.
  return write([&](Connection& c) -> std::optional<std::string> {
    std::string key;
    {
      auto st = c.prepare(std::string("SELECT object_key FROM attachments") + kOwnedAttachment);
      st.bind(1, attachment_id).bind(2, vault_id).bind(3, owner_id);
      if (!st.step()) return std::nullopt;
      key = st.text(0);
    }
    auto st = c.prepare("DELETE FROM attachments WHERE id = ?");
    st.bind(1, attachment_id).run();
    return key;
  });
}

// ---- unlock methods ----

namespace {
// Seven columns in the order read_unlock_method expects. create_unlock_method binds the first six
// and writes NULL for last_used_at, so a column added at the end would land behind that NULL.
constexpr const char* kUnlockColumns = "id, user_id, kind, label, wrapped_master_key, created_at, last_used_at";

UnlockMethodRecord read_unlock_method(const Statement& st) {
  UnlockMethodRecord m;
  m.id = st.text(0);
  m.user_id = st.text(1);
  m.kind = st.text(2);
  m.label = st.text(3);
  m.wrapped_master_key = st.text(4);
  m.created_us = st.integer(5);
  // A method that was never used has NULL here and leaves last_used_us unset.
  if (!st.is_null(6)) m.last_used_us = st.integer(6);
  return m;
}
}  // namespace

// Ids are unique per user, so two users may have the same one. A repeated id for one user inserts
// nothing, keeps the wrapped key that is already stored and returns false.
bool SqliteMetadataStore::create_unlock_method(const UnlockMethodRecord& m) {
  return write([&](Connection& c) {
    auto st = c.prepare(std::string("INSERT INTO unlock_methods (") + kUnlockColumns +
                        ") VALUES (?, ?, ?, ?, ?, ?, NULL) ON CONFLICT(user_id, id) DO NOTHING");
    st.bind(1, m.id).bind(2, m.user_id).bind(3, m.kind).bind(4, m.label).bind(5, m.wrapped_master_key);
    st.bind(6, m.created_us).run();
    return c.changes() > 0;
  });
}

// Newest first; among methods created at the same moment, the higher rowid comes first.
std::vector<UnlockMethodRecord> SqliteMetadataStore::list_unlock_methods(const std::string& user_id) {
  auto c = pool_.acquire();
  auto st = c->prepare(std::string("SELECT ") + kUnlockColumns +
                       " FROM unlock_methods WHERE user_id = ? ORDER BY created_at DESC, rowid DESC");
  st.bind(1, user_id);
  std::vector<UnlockMethodRecord> out;
  while (st.step()) out.push_back(read_unlock_method(st));
  return out;
}

// Stamps the use and returns the record in one write, so the caller sees the new last_used time,
// and a method deleted by another call is not handed out afterwards.
std::optional<UnlockMethodRecord> SqliteMetadataStore::use_unlock_method(const std::string& user_id,
                                                                         const std::string& method_id,
                                                                         std::int64_t now_us) {
  return write([&](Connection& c) -> std::optional<UnlockMethodRecord> {
    {
      auto st = c.prepare("UPDATE unlock_methods SET last_used_at = ? WHERE user_id = ? AND id = ?");
      st.bind(1, now_us).bind(2, user_id).bind(3, method_id).run();
      // The UPDATE doubles as the existence check: no changed row means that this user has no such
      // method.
      if (c.changes() == 0) return std::nullopt;
    }
    auto st = c.prepare(std::string("SELECT ") + kUnlockColumns + " FROM unlock_methods WHERE user_id = ? AND id = ?");
    st.bind(1, user_id).bind(2, method_id);
    if (!st.step()) return std::nullopt;
    return read_unlock_method(st);
  });
}

// The user id is part of the filter, so knowing the id of a method is not enough to delete another
// user's. False means that nothing matched.
bool SqliteMetadataStore::delete_unlock_method(const std::string& user_id, const std::string& method_id) {
  return write([&](Connection& c) {
    auto st = c.prepare("DELETE FROM unlock_methods WHERE user_id = ? AND id = ?");
    st.bind(1, user_id).bind(2, method_id).run();
    return c.changes() > 0;
  });
}

}  // namespace cbn::svc
