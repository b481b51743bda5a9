// Share exports, in the same database and under the same writer lock as the
// rest of the metadata.
#include "store/sqlite/sqlite_metadata_store.h"

namespace cbn::svc {

using sqlite::Connection;
using sqlite::in_write;

namespace {

// read_share reads these by position, 0 to 16. The prefixes require a query that names shares s
// and joins vaults v, which is where the owner comes from.
constexpr const char* kShareColumns =
    "s.id, s.vault_id, v.owner_id, s.name, s.scope, s.include_attachments, s.passphrase_hint, s.expires_at, "
    "s.content_type, s.size_bytes, s.encryption_meta_json, s.status, s.revoked, s.object_key, s.upload_version, "
    "s.sha256, s.created_at";
// Positions 0 to 12 for read_files, with no prefixes because that query uses a single table.
constexpr const char* kFileColumns =
    "id, share_id, source_attachment_id, node_id, name, content_type, size_bytes, encryption_meta_json, status, "
    "object_key, upload_version, sha256, created_at";

// Turns the current row into a record and leaves its files empty; read_files adds them. The
// statement must already stand on a row.
ShareRecord read_share(sqlite::Statement& st) {
  ShareRecord s;
  s.id = st.text(0);
  s.vault_id = st.text(1);
  s.owner_id = st.text(2);
  s.name = st.text(3);
  s.scope = st.text(4);
  s.include_attachments = st.integer(5) != 0;
  s.passphrase_hint = st.optional_text(6);
  // NULL means no expiry, so the field stays unset instead of becoming 0.
  if (!st.is_null(7)) s.expires_us = st.integer(7);
  s.content_type = st.text(8);
  s.size_bytes = st.integer(9);
  s.encryption_meta_json = st.text(10);
  // The status text becomes a flag: "available" gives true, and "pending" or any other text gives
  // false.
  s.complete = st.text(11) == "available";
  s.revoked = st.integer(12) != 0;
  s.object_key = st.text(13);
  s.upload_version = st.optional_text(14);
  s.sha256 = st.optional_text(15);
  s.created_us = st.integer(16);
  return s;
}

// Appends to s.files without clearing it, so call it once for each freshly read share; a second
// call would list every file twice.
void read_files(Connection& c, ShareRecord& s) {
  auto st = c.prepare(std::string("SELECT ") + kFileColumns +
                      " FROM share_attachments WHERE share_id = ? ORDER BY created_at, rowid");
  st.bind(1, s.id);
  while (st.step()) {
    ShareFileRecord f;
    f.id = st.text(0);
    f.share_id = st.text(1);
    f.source_attachment_id = st.optional_text(2);
    f.node_id = st.optional_text(3);
    f.name = st.text(4);
    f.content_type = st.text(5);
    f.size_bytes = st.integer(6);
    f.encryption_meta_json = st.text(7);
    f.complete = st.text(8) == "available";
    f.object_key = st.text(9);
    f.upload_version = st.optional_text(10);
    f.sha256 = st.optional_text(11);
    f.created_us = st.integer(12);
    s.files.push_back(std::move(f));
  }
}

// Checks share, vault and owner in one query, so a wrong vault, another owner and an unknown share
// all give nullopt. Revoked shares are still returned, so methods that change a share have to test
// the flag themselves. Files are not loaded.
std::optional<ShareRecord> owned_share(Connection& c, const std::string& owner_id, const std::string& vault_id,
                                       const std::string& share_id) {
  auto st = c.prepare(std::string("SELECT ") + kShareColumns +
                      " FROM shares s JOIN vaults v ON v.id = s.vault_id WHERE s.id = ? AND s.vault_id = ? AND "
                      "v.owner_id = ?");
  st.bind(1, share_id).bind(2, vault_id).bind(3, owner_id);
  if (!st.step()) return std::nullopt;
  ShareRecord s = read_share(st);
  return s;
}

}  // namespace

// Inserts a share if the vault belongs to owner_id; s.owner_id is not consulted. Every share
// starts pending and not revoked, whatever the record says, and files in the record are not
// stored: they go through add_share_file.
bool SqliteMetadataStore::create_share(const std::string& owner_id, const ShareRecord& s) {
  return in_write(pool_, [&](Connection& c) {
    {
      auto st = c.prepare("SELECT 1 FROM vaults WHERE id = ? AND owner_id = ?");
      st.bind(1, s.vault_id).bind(2, owner_id);
      if (!st.step()) return false;
    }
    auto st = c.prepare(
        "INSERT INTO shares (id, vault_id, name, scope, include_attachments, passphrase_hint, expires_at, "
        "content_type, size_bytes, encryption_meta_json, status, revoked, object_key, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending', 0, ?, ?)");
    st.bind(1, s.id).bind(2, s.vault_id).bind(3, s.name).bind(4, s.scope);
    st.bind(5, std::int64_t{s.include_attachments}).bind(6, s.passphrase_hint);
    if (s.expires_us) {
      st.bind(7, *s.expires_us);
    } else {
      st.bind_null(7);
    }
    st.bind(8, s.content_type).bind(9, s.size_bytes).bind(10, s.encryption_meta_json);
    // Status and revoked are literals in the SQL, so placeholders and columns part ways here:
    // object_key is column 13 but placeholder 11.
    st.bind(11, s.object_key).bind(12, s.created_us).run();
    return true;
  });
}

// Lists the vault's shares, newest first, including pending, revoked and expired ones. A vault
// that is not the owner's gives nullopt, while one without shares gives an empty list.
std::optional<std::vector<ShareRecord>> SqliteMetadataStore::list_shares(const std::string& owner_id,
                                                                         const std::string& vault_id) {
  auto c = pool_.acquire();
  {
    auto st = c->prepare("SELECT 1 FROM vaults WHERE id = ? AND owner_id = ?");
    st.bind(1, vault_id).bind(2, owner_id);
    if (!st.step()) return std::nullopt;
  }
  std::vector<ShareRecord> out;
  {
    auto st = c->prepare(std::string("SELECT ") + kShareColumns +
                         " FROM shares s JOIN vaults v ON v.id = s.vault_id WHERE s.vault_id = ? "
                         "ORDER BY s.created_at DESC, s.rowid DESC");
    st.bind(1, vault_id);
    while (st.step()) out.push_back(read_share(st));
  }
  // Files are read after the share query has ended, with one more query for each share.
  for (auto& s : out) read_files(*c, s);
  return out;
}

std::optional<ShareRecord> SqliteMetadataStore::get_share(const std::string& owner_id, const std::string& vault_id,
                                                          const std::string& share_id) {
  auto c = pool_.acquire();
  auto s = owned_share(*c, owner_id, vault_id, share_id);
  if (s) read_files(*c, *s);
  return s;
}

// Looks up by id alone, with no owner check, and returns revoked, expired and pending shares as
// well. The caller has to look at those fields before it serves anything.
std::optional<ShareRecord> SqliteMetadataStore::share_by_id(const std::string& share_id) {
  auto c = pool_.acquire();
  std::optional<ShareRecord> s;
  {
    auto st = c->prepare(std::string("SELECT ") + kShareColumns +
                         " FROM shares s JOIN vaults v ON v.id = s.vault_id WHERE s.id = ?");
    st.bind(1, share_id);
    if (st.step()) s = read_share(st);
  }
  if (s) read_files(*c, *s);
  return s;
}

// Points the share, or one of its files when file_id is given, at a new upload and returns the key
// that was there. Returns nullopt when the share is revoked or not the owner's, or when the target
// is missing or already available. A key is stored when the row is created, so even the first call
// has one to return.
std::optional<std::string> SqliteMetadataStore::set_share_upload(const std::string& owner_id,
                                                                 const std::string& vault_id,
                                                                 const std::string& share_id,
                                                                 const std::string& file_id, const std::string& version,
                                                                 const std::string& sha256, const std::string& key) {
  return in_write(pool_, [&](Connection& c) -> std::optional<std::string> {
    auto s = owned_share(c, owner_id, vault_id, share_id);
    if (!s || s->revoked) return std::nullopt;
    std::string previous;
    if (file_id.empty()) {
      if (s->complete) return std::nullopt;
      // This was read inside the same in_write call, so it is the key the update below replaces.
      previous = s->object_key;
      auto st = c.prepare("UPDATE shares SET object_key = ?, upload_version = ?, sha256 = ? WHERE id = ?");
      st.bind(1, key).bind(2, version).bind(3, sha256).bind(4, share_id).run();
    } else {
      {
        // An available file is not matched, which keeps a finished upload from being replaced.
        auto st = c.prepare(
            "SELECT object_key FROM share_attachments WHERE id = ? AND share_id = ? AND status != 'available'");
        st.bind(1, file_id).bind(2, share_id);
        if (!st.step()) return std::nullopt;
        previous = st.text(0);
      }
      auto st = c.prepare("UPDATE share_attachments SET object_key = ?, upload_version = ?, sha256 = ? WHERE id = ?");
      st.bind(1, key).bind(2, version).bind(3, sha256).bind(4, file_id).run();
    }
    return previous;
  });
}

// Marks the share or one file available if the given version is still the current upload. A
// version that set_share_upload has since replaced matches no row and gives false. Calling again
// with the current version gives true.
bool SqliteMetadataStore::mark_share_complete(const std::string& owner_id, const std::string& vault_id,
                                              const std::string& share_id, const std::string& file_id,
                                              const std::string& version) {
  return in_write(pool_, [&](Connection& c) {
    auto s = owned_share(c, owner_id, vault_id, share_id);
    if (!s || s->revoked) return false;
    if (file_id.empty()) {
      auto st = c.prepare("UPDATE shares SET status = 'available' WHERE id = ? AND upload_version = ?");
      st.bind(1, share_id).bind(2, version).run();
    } else {
      auto st = c.prepare(
          "UPDATE share_attachments SET status = 'available' WHERE id = ? AND share_id = ? AND upload_version = ?");
      st.bind(1, file_id).bind(2, share_id).bind(3, version).run();
    }
    // Counts the rows of whichever UPDATE ran above, so no other statement may come in between.
    return c.changes() > 0;
  });
}

// Swaps in the final key and marks the target available in one step, but only while it still holds
// slot_key. Say the slot is "k1" and two calls bring "k2" and "k3": the first to run stores its
// key and gets true, the other no longer finds a pending row with "k1" and gets false.
bool SqliteMetadataStore::complete_share_upload(const std::string& owner_id, const std::string& vault_id,
                                                const std::string& share_id, const std::string& file_id,
                                                const std::string& slot_key, const std::string& version,
                                                const std::string& sha256, const std::string& key) {
  return in_write(pool_, [&](Connection& c) {
    auto s = owned_share(c, owner_id, vault_id, share_id);
    if (!s || s->revoked) return false;
    if (file_id.empty()) {
      // A plain = is enough here, unlike the IS in complete_draft_file_upload, because the object
      // key is set from the start.
      auto st = c.prepare(
          "UPDATE shares SET object_key = ?, upload_version = ?, sha256 = ?, status = 'available' "
          "WHERE id = ? AND status != 'available' AND object_key = ?");
      st.bind(1, key).bind(2, version).bind(3, sha256).bind(4, share_id).bind(5, slot_key).run();
    } else {
      auto st = c.prepare(
          "UPDATE share_attachments SET object_key = ?, upload_version = ?, sha256 = ?, status = 'available' "
          "WHERE id = ? AND share_id = ? AND status != 'available' AND object_key = ?");
      st.bind(1, key).bind(2, version).bind(3, sha256).bind(4, file_id).bind(5, share_id).bind(6, slot_key).run();
    }
    return c.changes() > 0;
  });
}

// Adds a pending file to a share that is not revoked. The share's own status is not checked, since
// each file carries its own and is completed separately.
bool SqliteMetadataStore::add_share_file(const std::string& owner_id, const std::string& vault_id,
                                         const ShareFileRecord& f) {
  return in_write(pool_, [&](Connection& c) {
    auto s = owned_share(c, owner_id, vault_id, f.share_id);
    if (!s || s->revoked) return false;
    auto st = c.prepare(
        "INSERT INTO share_attachments (id, share_id, source_attachment_id, node_id, name, content_type, size_bytes, "
        "encryption_meta_json, status, object_key, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?)");
    st.bind(1, f.id).bind(2, f.share_id).bind(3, f.source_attachment_id).bind(4, f.node_id).bind(5, f.name);
    st.bind(6, f.content_type).bind(7, f.size_bytes).bind(8, f.encryption_meta_json).bind(9, f.object_key);
    st.bind(10, f.created_us).run();
    return true;
  });
}

// Sets the revoked flag and returns the object keys of the share and its files, its own key first:
// a share "s" with files "a" and "b" gives "s", "a", "b". Keys of pending uploads are included.
// The rows stay, so revoking again returns the same keys. Later uploads, completions and added
// files are refused, so the list does not change afterwards.
std::optional<std::vector<std::string>> SqliteMetadataStore::revoke_share(const std::string& owner_id,
                                                                          const std::string& vault_id,
                                                                          const std::string& share_id) {
  return in_write(pool_, [&](Connection& c) -> std::optional<std::vector<std::string>> {
    auto s = owned_share(c, owner_id, vault_id, share_id);
    if (!s) return std::nullopt;
    // owned_share leaves the files out, so without this call only the share's own key would be
    // returned.
    read_files(c, *s);
    std::vector<std::string> keys{s->object_key};
    for (const auto& f : s->files) keys.push_back(f.object_key);
    auto st = c.prepare("UPDATE shares SET revoked = 1 WHERE id = ?");
    st.bind(1, share_id).run();
    return keys;
  });
}

}  // namespace cbn::svc
