// Publications and the account brand, in the same database and under the
// same writer lock as the rest of the metadata.
#include "store/sqlite/sqlite_metadata_store.h"

namespace cbn::svc {

using sqlite::Connection;
using sqlite::in_write;

namespace {

// read_generation reads these by position, 0 to 9. A new column goes at the end, or the indexes
// there must move too.
constexpr const char* kGenerationColumns =
    "id, title, include_attachments, branding_mode, payload_key, payload_version, payload_size, payload_sha256, "
    "created_at, published_at";
// Positions 0 to 11, as read_file expects them.
constexpr const char* kFileColumns =
    "id, generation_id, source_attachment_id, node_id, name, content_type, size_bytes, object_key, upload_version, "
    "sha256, complete, created_at";

// Expects a statement that stands on a row selected with kFileColumns. The key, version and hash
// are optional because add_draft_file inserts a row before anything is uploaded.
PublicationFileRecord read_file(sqlite::Statement& st) {
  PublicationFileRecord f;
  f.id = st.text(0);
  f.generation_id = st.text(1);
  f.source_attachment_id = st.optional_text(2);
  f.node_id = st.optional_text(3);
  f.name = st.text(4);
  f.content_type = st.text(5);
  f.size_bytes = st.integer(6);
  f.object_key = st.optional_text(7);
  f.upload_version = st.optional_text(8);
  f.sha256 = st.optional_text(9);
  f.complete = st.integer(10) != 0;
  f.created_us = st.integer(11);
  return f;
}

// Loads a generation with its files. An empty id, meaning that the publication has no such
// generation, gives nullopt, and so does an id without a row.
std::optional<PublicationGeneration> read_generation(Connection& c, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  PublicationGeneration g;
  {
    auto st = c.prepare(std::string("SELECT ") + kGenerationColumns + " FROM publication_generations WHERE id = ?");
    st.bind(1, *id);
    if (!st.step()) return std::nullopt;
    g.id = st.text(0);
    g.title = st.text(1);
    g.include_attachments = st.integer(2) != 0;
    g.branding_mode = st.text(3);
    g.payload_key = st.optional_text(4);
    g.payload_version = st.optional_text(5);
    g.payload_size = st.integer(6);
    g.payload_sha256 = st.optional_text(7);
    g.created_us = st.integer(8);
    // Stays unset until publish_draft writes the time, which tells a draft from a published
    // generation.
    if (!st.is_null(9)) g.published_us = st.integer(9);
  }
  // rowid breaks the tie between files created in the same microsecond, so the order does not vary
  // between reads.
  auto st = c.prepare(std::string("SELECT ") + kFileColumns +
                      " FROM publication_files WHERE generation_id = ? ORDER BY created_at, rowid");
  st.bind(1, g.id);
  while (st.step()) g.files.push_back(read_file(st));
  return g;
}

// Builds the whole state: the publication row first, then the live and draft generations it points
// to. The where text becomes part of the SQL, so it must be fixed text with placeholders, never a
// caller's value. The second value is bound only when present and must match a second placeholder.
std::optional<PublicationState> read_state(Connection& c, const char* where, const std::string& a,
                                           const std::optional<std::string>& b = std::nullopt) {
  PublicationState s;
  std::optional<std::string> live, draft;
  {
    // The owner is taken from the vault, so ownership checks have to go through this join.
    auto st = c.prepare(std::string("SELECT p.id, p.vault_id, v.owner_id, p.live_generation, p.draft_generation ") +
                        "FROM publications p JOIN vaults v ON v.id = p.vault_id WHERE " + where);
    st.bind(1, a);
    if (b) st.bind(2, *b);
    if (!st.step()) return std::nullopt;
    s.id = st.text(0);
    s.vault_id = st.text(1);
    s.owner_id = st.text(2);
    live = st.optional_text(3);
    draft = st.optional_text(4);
  }
  // Either may be empty: a first draft gives no live generation, and a freshly published one gives
  // no draft.
  s.live = read_generation(c, live);
  s.draft = read_generation(c, draft);
  return s;
}

// Collects the object keys a generation holds, the payload's first and then those of its files.
// Rows without an upload are skipped: a payload "p" with files "a" and NULL gives "p", "a".
std::vector<std::string> generation_keys(Connection& c, const std::string& generation_id) {
  std::vector<std::string> keys;
  {
    auto st = c.prepare("SELECT payload_key FROM publication_generations WHERE id = ? AND payload_key IS NOT NULL");
    st.bind(1, generation_id);
    while (st.step()) keys.push_back(st.text(0));
  }
  auto st = c.prepare("SELECT object_key FROM publication_files WHERE generation_id = ? AND object_key IS NOT NULL");
  st.bind(1, generation_id);
  while (st.step()) keys.push_back(st.text(0));
  return keys;
}

// Call generation_keys before this, because the payload key is lost with the row.
void delete_generation(Connection& c, const std::string& generation_id) {
  auto st = c.prepare("DELETE FROM publication_generations WHERE id = ?");
  st.bind(1, generation_id).run();
}

// The vault's draft generation id, when the vault is the owner's and has one.
std::optional<std::string> draft_of(Connection& c, const std::string& owner_id, const std::string& vault_id) {
  // A vault of another owner, a vault without a publication and a publication without a draft all
  // give nullopt, so callers need just one comparison to refuse them.
  auto st = c.prepare(
      "SELECT p.draft_generation FROM publications p JOIN vaults v ON v.id = p.vault_id "
      "WHERE p.vault_id = ? AND v.owner_id = ?");
  st.bind(1, vault_id).bind(2, owner_id);
  if (!st.step()) return std::nullopt;
  return st.optional_text(0);
}

}  // namespace

// The binds follow the clause: vault first, then owner. A vault of another owner looks the same as
// one that has no publication.
std::optional<PublicationState> SqliteMetadataStore::publication_of(const std::string& owner_id,
                                                                    const std::string& vault_id) {
  auto c = pool_.acquire();
  return read_state(*c, "p.vault_id = ? AND v.owner_id = ?", vault_id, owner_id);
}

// Looks up by id alone and checks no owner. The result carries owner_id and may include a draft,
// so the caller has to pick what it shows.
std::optional<PublicationState> SqliteMetadataStore::publication_by_id(const std::string& publication_id) {
  auto c = pool_.acquire();
  return read_state(*c, "p.id = ?", publication_id);
}

// Opens a new draft for the vault and drops the previous one. The live generation is not touched,
// so what is published stays up while the draft is built. Returns nullopt when the vault is not
// the owner's, otherwise the publication id and the object keys the old draft held, which no row
// of that draft refers to any more.
std::optional<StartedDraft> SqliteMetadataStore::start_draft(const std::string& owner_id, const std::string& vault_id,
                                                             const std::string& new_publication_id,
                                                             const PublicationGeneration& g) {
  return in_write(pool_, [&](Connection& c) -> std::optional<StartedDraft> {
    {
      auto st = c.prepare("SELECT 1 FROM vaults WHERE id = ? AND owner_id = ?");
      st.bind(1, vault_id).bind(2, owner_id);
      if (!st.step()) return std::nullopt;
    }
    StartedDraft out;
    std::optional<std::string> old_draft;
    {
      auto st = c.prepare("SELECT id, draft_generation FROM publications WHERE vault_id = ?");
      st.bind(1, vault_id);
      if (st.step()) {
        out.publication_id = st.text(0);
        old_draft = st.optional_text(1);
      }
    }
    // An empty id means that no row was found. The given id is used just this once; later drafts
    // keep the existing publication id, so it stays the same across publishes.
    if (out.publication_id.empty()) {
      out.publication_id = new_publication_id;
      auto st = c.prepare("INSERT INTO publications (id, vault_id) VALUES (?, ?)");
      st.bind(1, out.publication_id).bind(2, vault_id).run();
    }
    if (old_draft) {
      // The keys are read before the delete, since afterwards there is no row to read them from.
      out.removed_keys = generation_keys(c, *old_draft);
      delete_generation(c, *old_draft);
    }
    {
      // The payload columns are left out here; set_draft_upload fills them.
      auto st = c.prepare(
          "INSERT INTO publication_generations (id, publication_id, title, include_attachments, branding_mode, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?)");
      st.bind(1, g.id).bind(2, out.publication_id).bind(3, g.title).bind(4, std::int64_t{g.include_attachments});
      st.bind(5, g.branding_mode).bind(6, g.created_us).run();
    }
    // The pointer moves once the generation row exists. From here on draft_of returns the new id,
    // and calls that still name the old draft are refused.
    auto st = c.prepare("UPDATE publications SET draft_generation = ? WHERE id = ?");
    st.bind(1, g.id).bind(2, out.publication_id).run();
    return out;
  });
}

// Registers a file in the current draft. The upload fields in f are not stored; they are written
// by set_draft_upload or complete_draft_file_upload.
bool SqliteMetadataStore::add_draft_file(const std::string& owner_id, const std::string& vault_id,
                                         const PublicationFileRecord& f) {
  return in_write(pool_, [&](Connection& c) {
    // An empty optional never equals a string, so this refuses a missing draft as well as an
    // outdated one.
    if (draft_of(c, owner_id, vault_id) != f.generation_id) return false;
    auto st = c.prepare(
        "INSERT INTO publication_files (id, generation_id, source_attachment_id, node_id, name, content_type, "
        "size_bytes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, f.id).bind(2, f.generation_id).bind(3, f.source_attachment_id).bind(4, f.node_id);
    st.bind(5, f.name).bind(6, f.content_type).bind(7, f.size_bytes).bind(8, f.created_us).run();
    return true;
  });
}

// Records where an upload for the draft goes: for the payload when file_id is empty, otherwise for
// that file. The result has three cases: nullopt means refused and nothing written, an empty
// string means accepted with no earlier key, and any other string is the key that was replaced.
// Size is used for the payload alone; a file keeps the size given to add_draft_file.
std::optional<std::string> SqliteMetadataStore::set_draft_upload(const std::string& owner_id,
                                                                 const std::string& vault_id,
                                                                 const std::string& generation_id,
                                                                 const std::string& file_id, const std::string& version,
                                                                 const std::string& sha256, const std::string& key,
                                                                 std::int64_t size) {
  return in_write(pool_, [&](Connection& c) -> std::optional<std::string> {
    if (draft_of(c, owner_id, vault_id) != generation_id) return std::nullopt;
    std::optional<std::string> previous;
    if (file_id.empty()) {
      {
        auto st = c.prepare("SELECT payload_key FROM publication_generations WHERE id = ?");
        st.bind(1, generation_id);
        if (!st.step()) return std::nullopt;
        previous = st.optional_text(0);
      }
      // The payload has no complete flag, so it can be replaced for as long as the generation is
      // the draft.
      auto st = c.prepare(
          "UPDATE publication_generations SET payload_key = ?, payload_version = ?, payload_size = ?, "
          "payload_sha256 = ? WHERE id = ?");
      st.bind(1, key).bind(2, version).bind(3, size).bind(4, sha256).bind(5, generation_id).run();
    } else {
      {
        // A complete file is not matched, so its object cannot be swapped afterwards.
        auto st =
            c.prepare("SELECT object_key FROM publication_files WHERE id = ? AND generation_id = ? AND complete = 0");
        st.bind(1, file_id).bind(2, generation_id);
        if (!st.step()) return std::nullopt;
        previous = st.optional_text(0);
      }
      // The id is enough here because the SELECT has already tied the file to this generation.
      auto st = c.prepare("UPDATE publication_files SET object_key = ?, upload_version = ?, sha256 = ? WHERE id = ?");
      st.bind(1, key).bind(2, version).bind(3, sha256).bind(4, file_id).run();
    }
    return previous.value_or("");
  });
}

// Completes a file only if its current upload has the given version. When set_draft_upload has
// replaced "v1" with "v2", a late call for "v1" matches no row and gets false. Repeating a
// successful call gets true again, since the UPDATE still matches the row.
bool SqliteMetadataStore::mark_draft_file_complete(const std::string& owner_id, const std::string& vault_id,
                                                   const std::string& generation_id, const std::string& file_id,
                                                   const std::string& version) {
  return in_write(pool_, [&](Connection& c) {
    if (draft_of(c, owner_id, vault_id) != generation_id) return false;
    auto st = c.prepare(
        "UPDATE publication_files SET complete = 1 WHERE id = ? AND generation_id = ? AND upload_version = ?");
    st.bind(1, file_id).bind(2, generation_id).bind(3, version).run();
    return c.changes() > 0;
  });
}

// Sets the key, version, hash and complete flag in one step, provided the file still has the key
// the caller read earlier. If two calls both start from read_key "a", the first one changes the
// row and gets true; the second finds it complete and gets false, leaving the first one's key in
// place.
bool SqliteMetadataStore::complete_draft_file_upload(const std::string& owner_id, const std::string& vault_id,
                                                     const std::string& generation_id, const std::string& file_id,
                                                     const std::optional<std::string>& read_key,
                                                     const std::string& version, const std::string& sha256,
                                                     const std::string& key) {
  return in_write(pool_, [&](Connection& c) {
    if (draft_of(c, owner_id, vault_id) != generation_id) return false;
    // IS is needed because a file without an upload has a NULL key, and NULL = NULL is not true in
    // SQL.
    auto st = c.prepare(
        "UPDATE publication_files SET object_key = ?, upload_version = ?, sha256 = ?, complete = 1 "
        "WHERE id = ? AND generation_id = ? AND complete = 0 AND object_key IS ?");
    st.bind(1, key).bind(2, version).bind(3, sha256).bind(4, file_id).bind(5, generation_id).bind(6, read_key).run();
    return c.changes() > 0;
  });
}

// Makes the draft the live generation and returns the object keys of the one it replaces. A first
// publish returns an empty list, while nullopt means that nothing was published.
std::optional<std::vector<std::string>> SqliteMetadataStore::publish_draft(const std::string& owner_id,
                                                                           const std::string& vault_id,
                                                                           const std::string& generation_id,
                                                                           const std::string& payload_key,
                                                                           std::int64_t now_us) {
  return in_write(pool_, [&](Connection& c) -> std::optional<std::vector<std::string>> {
    if (draft_of(c, owner_id, vault_id) != generation_id) return std::nullopt;
    {
      // The caller names the payload it means to publish. If another upload has replaced it since,
      // the keys differ and the publish is refused. A draft without a payload has a NULL key,
      // which equals nothing, so it is refused too.
      auto st = c.prepare("SELECT 1 FROM publication_generations WHERE id = ? AND payload_key = ?");
      st.bind(1, generation_id).bind(2, payload_key);
      if (!st.step()) return std::nullopt;
    }
    std::optional<std::string> old_live;
    {
      // The vault id is enough here, as draft_of has already checked the owner.
      auto st = c.prepare("SELECT live_generation FROM publications WHERE vault_id = ?");
      st.bind(1, vault_id);
      if (st.step()) old_live = st.optional_text(0);
    }
    std::vector<std::string> keys;
    if (old_live) {
      keys = generation_keys(c, *old_live);
      delete_generation(c, *old_live);
    }
    {
      auto st = c.prepare("UPDATE publication_generations SET published_at = ? WHERE id = ?");
      st.bind(1, now_us).bind(2, generation_id).run();
    }
    // SQL reads the old row for both assignments, so live gets the draft's id although the same
    // statement clears it. With live A and draft B the row ends as live B and no draft.
    auto st = c.prepare(
        "UPDATE publications SET live_generation = draft_generation, draft_generation = NULL WHERE vault_id = ?");
    st.bind(1, vault_id).run();
    return keys;
  });
}

// Deletes the publication and returns the object keys it held. An empty list means it had none;
// nullopt means the owner has no publication for this vault.
std::optional<std::vector<std::string>> SqliteMetadataStore::delete_publication(const std::string& owner_id,
                                                                                const std::string& vault_id) {
  return in_write(pool_, [&](Connection& c) -> std::optional<std::vector<std::string>> {
    std::string id;
    std::vector<std::string> generations;
    {
      auto st = c.prepare(
          "SELECT p.id FROM publications p JOIN vaults v ON v.id = p.vault_id WHERE p.vault_id = ? AND v.owner_id = ?");
      st.bind(1, vault_id).bind(2, owner_id);
      if (!st.step()) return std::nullopt;
      id = st.text(0);
    }
    {
      // Goes by publication_id and not by the live and draft pointers, so a generation that
      // neither points to still hands over its keys.
      auto st = c.prepare("SELECT id FROM publication_generations WHERE publication_id = ?");
      st.bind(1, id);
      while (st.step()) generations.push_back(st.text(0));
    }
    std::vector<std::string> keys;
    // All keys are gathered before the delete below, while the rows can still be found through the
    // publication.
    for (const auto& g : generations) {
      auto k = generation_keys(c, g);
      keys.insert(keys.end(), k.begin(), k.end());
    }
    auto st = c.prepare("DELETE FROM publications WHERE id = ?");
    st.bind(1, id).run();
    return keys;
  });
}

// A user without a row gets a default record, so callers cannot tell "never set" from a failed
// lookup.
BrandRecord SqliteMetadataStore::brand(const std::string& user_id) {
  auto c = pool_.acquire();
  auto st = c->prepare("SELECT tagline, logo_object_key, logo_content_type FROM brands WHERE user_id = ?");
  st.bind(1, user_id);
  BrandRecord b;
  if (st.step()) {
    b.tagline = st.text(0);
    b.logo_key = st.optional_text(1);
    b.logo_content_type = st.optional_text(2);
  }
  return b;
}

// Creates the brand row if needed. On conflict only the tagline changes, so a logo already set is
// kept.
void SqliteMetadataStore::set_tagline(const std::string& user_id, const std::string& tagline) {
  in_write(pool_, [&](Connection& c) {
    auto st = c.prepare(
        "INSERT INTO brands (user_id, tagline) VALUES (?, ?) "
        "ON CONFLICT(user_id) DO UPDATE SET tagline = excluded.tagline");
    st.bind(1, user_id).bind(2, tagline).run();
    return 0;
  });
}

// Returns the key of the logo it replaces. Unlike in set_draft_upload, nullopt is no refusal here:
// it means there was no earlier logo, and the new one is stored either way.
std::optional<std::string> SqliteMetadataStore::set_logo(const std::string& user_id, const std::string& key,
                                                         const std::string& content_type) {
  return in_write(pool_, [&](Connection& c) -> std::optional<std::string> {
    std::optional<std::string> previous;
    {
      // The old key has to be read first, since the upsert overwrites it.
      auto st = c.prepare("SELECT logo_object_key FROM brands WHERE user_id = ?");
      st.bind(1, user_id);
      if (st.step()) previous = st.optional_text(0);
    }
    auto st = c.prepare(
        "INSERT INTO brands (user_id, logo_object_key, logo_content_type) VALUES (?, ?, ?) "
        "ON CONFLICT(user_id) DO UPDATE SET logo_object_key = excluded.logo_object_key, "
        "logo_content_type = excluded.logo_content_type");
    st.bind(1, user_id).bind(2, key).bind(3, content_type).run();
    return previous;
  });
}

std::optional<std::string> SqliteMetadataStore::clear_logo(const std::string& user_id) {
  return in_write(pool_, [&](Connection& c) -> std::optional<std::string> {
    std::optional<std::string> previous;
    {
      auto st = c.prepare("SELECT logo_object_key FROM brands WHERE user_id = ?");
      st.bind(1, user_id);
      if (st.step()) previous = st.optional_text(0);
    }
    // The row itself stays, which keeps the tagline. For a user without a row this changes nothing
    // and the result is nullopt.
    auto st = c.prepare("UPDATE brands SET logo_object_key = NULL, logo_content_type = NULL WHERE user_id = ?");
    st.bind(1, user_id).run();
    return previous;
  });
}

}  // namespace cbn::svc
