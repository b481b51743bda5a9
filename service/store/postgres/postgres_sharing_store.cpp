// Share exports, in the same database as the rest of the metadata.
#include "store/postgres/postgres_sharing_store.h"
#include "store/postgres/transactions.h"

namespace cbn::svc {

using pg::Connection;
using pg::Result;

namespace {

// The order is a contract with read_share, which reads these columns by position, 0 to 16, so a
// new column goes at the end or every later index moves. The prefixes need a query that names
// shares s and joins vaults as v. The owner comes from the vault.
constexpr const char* kShareColumns =
    "s.id, s.vault_id, v.owner_id, s.name, s.scope, s.include_attachments, s.passphrase_hint, s.expires_at, "
    "s.content_type, s.size_bytes, s.encryption_meta_json, s.status, s.revoked, s.object_key, s.upload_version, "
    "s.sha256, s.created_at";
// Read by position in read_files, 0 to 12. Without prefixes, these names suit a query on
// share_attachments alone; in a join with shares, names such as id or status would be ambiguous.
constexpr const char* kFileColumns =
    "id, share_id, source_attachment_id, node_id, name, content_type, size_bytes, encryption_meta_json, status, "
    "object_key, upload_version, sha256, created_at";

// Fills everything but the files, which read_files adds. Flags are stored as numbers, and complete
// is derived from the status text: 'available' gives true, 'pending' or anything else gives false.
ShareRecord read_share(const Result& r, int i) {
  ShareRecord s;
  s.id = r.text(i, 0);
  s.vault_id = r.text(i, 1);
  s.owner_id = r.text(i, 2);
  s.name = r.text(i, 3);
  s.scope = r.text(i, 4);
  s.include_attachments = r.integer(i, 5) != 0;
  s.passphrase_hint = r.optional_text(i, 6);
  s.expires_us = r.optional_integer(i, 7);
  s.content_type = r.text(i, 8);
  s.size_bytes = r.integer(i, 9);
  s.encryption_meta_json = r.text(i, 10);
  s.complete = r.text(i, 11) == "available";
  s.revoked = r.integer(i, 12) != 0;
  s.object_key = r.text(i, 13);
  s.upload_version = r.optional_text(i, 14);
  s.sha256 = r.optional_text(i, 15);
  s.created_us = r.integer(i, 16);
  return s;
}

// Appends to s.files without clearing it, so it runs once per record. Files come oldest first, and
// seq settles the order of those with an equal created_at.
void read_files(Connection& c, ShareRecord& s) {
  auto r = c.query(
      std::string("SELECT ") + kFileColumns + " FROM share_attachments WHERE share_id = $1 ORDER BY created_at, seq",
      {s.id});
  for (int i = 0; i < r.rows(); ++i) {
    ShareFileRecord f;
    f.id = r.text(i, 0);
    f.share_id = r.text(i, 1);
    f.source_attachment_id = r.optional_text(i, 2);
    f.node_id = r.optional_text(i, 3);
    f.name = r.text(i, 4);
    f.content_type = r.text(i, 5);
    f.size_bytes = r.integer(i, 6);
    f.encryption_meta_json = r.text(i, 7);
    f.complete = r.text(i, 8) == "available";
    f.object_key = r.text(i, 9);
    f.upload_version = r.optional_text(i, 10);
    f.sha256 = r.optional_text(i, 11);
    f.created_us = r.integer(i, 12);
    s.files.push_back(std::move(f));
  }
}

// In a write, the share's row stays locked until the transaction ends.
std::optional<ShareRecord> owned_share(Connection& c, const std::string& owner_id, const std::string& vault_id,
                                       const std::string& share_id, bool lock) {
  // The vault and owner are part of the condition, so an unknown share, one in another vault and
  // one of another owner all give the same empty result. The lock names s alone: the joined vault
  // row stays unlocked, and writes to other shares of that vault need not wait.
  auto r = c.query(std::string("SELECT ") + kShareColumns +
                       " FROM shares s JOIN vaults v ON v.id = s.vault_id WHERE s.id = $1 AND s.vault_id = $2 AND "
                       "v.owner_id = $3" +
                       (lock ? " FOR UPDATE OF s" : ""),
                   {share_id, vault_id, owner_id});
  if (r.empty()) return std::nullopt;
  return read_share(r, 0);
}

}  // namespace

// The owner_id argument decides whose vault it must be; the one inside the record is not looked
// at. The row starts as pending and not revoked whatever the record says, and its upload version
// and hash are left for a later upload to set.
bool PostgresSharingStore::create_share(const std::string& owner_id, const ShareRecord& s) {
  return pg::write(pool_, [&](Connection& c) {
    if (c.query("SELECT 1 FROM vaults WHERE id = $1 AND owner_id = $2", {s.vault_id, owner_id}).empty()) return false;
    c.query(
        "INSERT INTO shares (id, vault_id, name, scope, include_attachments, passphrase_hint, expires_at, "
        "content_type, size_bytes, encryption_meta_json, status, revoked, object_key, created_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, 'pending', 0, $11, $12)",
        {s.id, s.vault_id, s.name, s.scope, std::int64_t{s.include_attachments}, s.passphrase_hint, s.expires_us,
         s.content_type, s.size_bytes, s.encryption_meta_json, s.object_key, s.created_us});
    return true;
  });
}

// An empty optional means the vault is missing or not the owner's, while a vault without shares
// gives an empty list. Revoked and pending shares are listed too.
std::optional<std::vector<ShareRecord>> PostgresSharingStore::list_shares(const std::string& owner_id,
                                                                          const std::string& vault_id) {
  return pg::read(pool_, [&](Connection& c) -> std::optional<std::vector<ShareRecord>> {
    if (c.query("SELECT 1 FROM vaults WHERE id = $1 AND owner_id = $2", {vault_id, owner_id}).empty()) {
      return std::nullopt;
    }
    std::vector<ShareRecord> out;
    auto r = c.query(std::string("SELECT ") + kShareColumns +
                         " FROM shares s JOIN vaults v ON v.id = s.vault_id WHERE s.vault_id = $1 "
                         "ORDER BY s.created_at DESC, s.seq DESC",
                     {vault_id});
    for (int i = 0; i < r.rows(); ++i) out.push_back(read_share(r, i));
    // One more query per share: a vault with 10 shares takes 12 in all, the vault check, the list
    // and 10 for the files.
    for (auto& s : out) read_files(c, s);
    return out;
  });
}

std::optional<ShareRecord> PostgresSharingStore::get_share(const std::string& owner_id, const std::string& vault_id,
                                                           const std::string& share_id) {
  return pg::read(pool_, [&](Connection& c) {
    auto s = owned_share(c, owner_id, vault_id, share_id, false);
    if (s) read_files(c, *s);
    return s;
  });
}

// The one lookup without an owner. It filters nothing but the id, so a revoked, expired or pending
// share comes back as stored, and the caller has to look at those fields before serving it.
std::optional<ShareRecord> PostgresSharingStore::share_by_id(const std::string& share_id) {
  return pg::read(pool_, [&](Connection& c) -> std::optional<ShareRecord> {
    auto r = c.query(
        std::string("SELECT ") + kShareColumns + " FROM shares s JOIN vaults v ON v.id = s.vault_id WHERE s.id = $1",
        {share_id});
    if (r.empty()) return std::nullopt;
    ShareRecord s = read_share(r, 0);
    read_files(c, s);
    return s;
  });
}

// Points a pending share or file at a newly uploaded object and returns the key it replaces. With
// a stored key "a" and a new key "b" the row then holds "b" and the caller gets "a", the object
// this row no longer names. The status stays pending until mark_share_complete is called with the
// same version.
std::optional<std::string> PostgresSharingStore::set_share_upload(
    const std::string& owner_id, const std::string& vault_id, const std::string& share_id, const std::string& file_id,
    const std::string& version, const std::string& sha256, const std::string& key) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::string> {
    // The lock on the share also covers its files, since every method here that writes files takes
    // it first. That is why the key read below cannot be changed by another of them before the
    // update.
    auto s = owned_share(c, owner_id, vault_id, share_id, true);
    if (!s || s->revoked) return std::nullopt;
    std::string previous;
    if (file_id.empty()) {
      // A finished share keeps its object. For a file the same rule sits in the query's status
      // condition.
      if (s->complete) return std::nullopt;
      previous = s->object_key;
      c.query("UPDATE shares SET object_key = $1, upload_version = $2, sha256 = $3 WHERE id = $4",
              {key, version, sha256, share_id});
    } else {
      auto r =
          c.query("SELECT object_key FROM share_attachments WHERE id = $1 AND share_id = $2 AND status != 'available'",
                  {file_id, share_id});
      if (r.empty()) return std::nullopt;
      previous = r.text(0, 0);
      c.query("UPDATE share_attachments SET object_key = $1, upload_version = $2, sha256 = $3 WHERE id = $4",
              {key, version, sha256, file_id});
    }
    return previous;
  });
}

// The version ties completion to one upload. If version 1 was recorded and version 2 then replaced
// it, marking 1 matches no row and returns false. Repeating the call for the current version
// returns true again, because the condition does not ask for the status and a matched row counts
// as affected.
bool PostgresSharingStore::mark_share_complete(const std::string& owner_id, const std::string& vault_id,
                                               const std::string& share_id, const std::string& file_id,
                                               const std::string& version) {
  return pg::write(pool_, [&](Connection& c) {
    auto s = owned_share(c, owner_id, vault_id, share_id, true);
    if (!s || s->revoked) return false;
    if (file_id.empty()) {
      return c.query("UPDATE shares SET status = 'available' WHERE id = $1 AND upload_version = $2",
                     {share_id, version})
                 .affected() > 0;
    }
    return c.query(
                "UPDATE share_attachments SET status = 'available' WHERE id = $1 AND share_id = $2 AND "
                "upload_version = $3",
                {file_id, share_id, version})
               .affected() > 0;
  });
}

// Records the upload and completes it in one update, as a compare and swap on the object key. The
// row must still be pending and hold slot_key, the key the caller started from. Of two calls with
// the same slot the first changes the row, and the second matches nothing and returns false, even
// when key equals slot_key, because the status has changed.
bool PostgresSharingStore::complete_share_upload(const std::string& owner_id, const std::string& vault_id,
                                                 const std::string& share_id, const std::string& file_id,
                                                 const std::string& slot_key, const std::string& version,
                                                 const std::string& sha256, const std::string& key) {
  return pg::write(pool_, [&](Connection& c) {
    auto s = owned_share(c, owner_id, vault_id, share_id, true);
    if (!s || s->revoked) return false;
    if (file_id.empty()) {
      return c.query(
                  "UPDATE shares SET object_key = $1, upload_version = $2, sha256 = $3, status = 'available' "
                  "WHERE id = $4 AND status != 'available' AND object_key = $5",
                  {key, version, sha256, share_id, slot_key})
                 .affected() > 0;
    }
    return c.query(
                "UPDATE share_attachments SET object_key = $1, upload_version = $2, sha256 = $3, status = 'available' "
                "WHERE id = $4 AND share_id = $5 AND status != 'available' AND object_key = $6",
                {key, version, sha256, file_id, share_id, slot_key})
               .affected() > 0;
  });
}

// The file starts as pending whatever the record says. A share that is itself complete still takes
// files; only a missing or revoked one refuses them.
bool PostgresSharingStore::add_share_file(const std::string& owner_id, const std::string& vault_id,
                                          const ShareFileRecord& f) {
  return pg::write(pool_, [&](Connection& c) {
    auto s = owned_share(c, owner_id, vault_id, f.share_id, true);
    if (!s || s->revoked) return false;
    c.query(
        "INSERT INTO share_attachments (id, share_id, source_attachment_id, node_id, name, content_type, "
        "size_bytes, encryption_meta_json, status, object_key, created_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 'pending', $9, $10)",
        {f.id, f.share_id, f.source_attachment_id, f.node_id, f.name, f.content_type, f.size_bytes,
         f.encryption_meta_json, f.object_key, f.created_us});
    return true;
  });
}

// Returns the object keys of the share and its files, its own first, pending ones included. The
// rows stay, so revoking again returns the keys again.
std::optional<std::vector<std::string>> PostgresSharingStore::revoke_share(const std::string& owner_id,
                                                                           const std::string& vault_id,
                                                                           const std::string& share_id) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::vector<std::string>> {
    // The lock comes before the files are read: the methods that add files or change keys wait for
    // it and then refuse a revoked share, so no key can appear after this list is made.
    auto s = owned_share(c, owner_id, vault_id, share_id, true);
    if (!s) return std::nullopt;
    read_files(c, *s);
    std::vector<std::string> keys{s->object_key};
    for (const auto& f : s->files) keys.push_back(f.object_key);
    c.query("UPDATE shares SET revoked = 1 WHERE id = $1", {share_id});
    return keys;
  });
}

}  // namespace cbn::svc
