// Publications and the account brand, in the same database as the rest of
// the metadata.
#include "store/postgres/postgres_publishing_store.h"
#include "store/postgres/transactions.h"

namespace cbn::svc {

using pg::Connection;
using pg::Result;

namespace {

// read_generation reads these by position, 0 to 9, so a new column belongs at the end, together
// with its read.
constexpr const char* kGenerationColumns =
    "id, title, include_attachments, branding_mode, payload_key, payload_version, payload_size, payload_sha256, "
    "created_at, published_at";
// The same holds for read_file, with positions 0 to 11.
constexpr const char* kFileColumns =
    "id, generation_id, source_attachment_id, node_id, name, content_type, size_bytes, object_key, upload_version, "
    "sha256, complete, created_at";

// The object key, upload version and hash are optional because add_draft_file inserts the row
// without them; an upload fills them in later.
PublicationFileRecord read_file(const Result& r, int i) {
  PublicationFileRecord f;
  f.id = r.text(i, 0);
  f.generation_id = r.text(i, 1);
  f.source_attachment_id = r.optional_text(i, 2);
  f.node_id = r.optional_text(i, 3);
  f.name = r.text(i, 4);
  f.content_type = r.text(i, 5);
  f.size_bytes = r.integer(i, 6);
  f.object_key = r.optional_text(i, 7);
  f.upload_version = r.optional_text(i, 8);
  f.sha256 = r.optional_text(i, 9);
  f.complete = r.integer(i, 10) != 0;
  f.created_us = r.integer(i, 11);
  return f;
}

// Passes an absent id straight through as an absent generation, without a query, so read_state can
// hand over the nullable live and draft columns as they are.
std::optional<PublicationGeneration> read_generation(Connection& c, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  auto r = c.query(std::string("SELECT ") + kGenerationColumns + " FROM publication_generations WHERE id = $1", {*id});
  if (r.empty()) return std::nullopt;
  PublicationGeneration g;
  g.id = r.text(0, 0);
  g.title = r.text(0, 1);
  g.include_attachments = r.integer(0, 2) != 0;
  g.branding_mode = r.text(0, 3);
  g.payload_key = r.optional_text(0, 4);
  g.payload_version = r.optional_text(0, 5);
  g.payload_size = r.integer(0, 6);
  g.payload_sha256 = r.optional_text(0, 7);
  g.created_us = r.integer(0, 8);
  g.published_us = r.optional_integer(0, 9);
  // seq settles the order of files that share a created_at, so the list does not change from one
  // read to the next.
  auto files = c.query(std::string("SELECT ") + kFileColumns +
                           " FROM publication_files WHERE generation_id = $1 ORDER BY created_at, seq",
                       {g.id});
  for (int i = 0; i < files.rows(); ++i) g.files.push_back(read_file(files, i));
  return g;
}

// The where text is pasted into the SQL, so it must be a fixed condition written in this code,
// using the aliases p and v; values go through args. One call makes up to five queries: one for
// the publication and two for each of its two generations. They share the caller's connection.
std::optional<PublicationState> read_state(Connection& c, const std::string& where,
                                           const std::vector<pg::Param>& args) {
  auto r = c.query(
      "SELECT p.id, p.vault_id, v.owner_id, p.live_generation, p.draft_generation "
      "FROM publications p JOIN vaults v ON v.id = p.vault_id WHERE " +
          where,
      args);
  if (r.empty()) return std::nullopt;
  PublicationState s;
  s.id = r.text(0, 0);
  s.vault_id = r.text(0, 1);
  s.owner_id = r.text(0, 2);
  s.live = read_generation(c, r.optional_text(0, 3));
  s.draft = read_generation(c, r.optional_text(0, 4));
  return s;
}

// Lists the stored objects a generation refers to. Rows without a key are skipped: a payload and
// three files, one of them not yet uploaded, give three keys. Call it before delete_generation,
// because afterwards the rows that name the objects can no longer be found through the generation.
std::vector<std::string> generation_keys(Connection& c, const std::string& generation_id) {
  std::vector<std::string> keys;
  auto r = c.query(
      "SELECT payload_key FROM publication_generations WHERE id = $1 AND payload_key IS NOT NULL "
      "UNION ALL SELECT object_key FROM publication_files WHERE generation_id = $1 AND object_key IS NOT NULL",
      {generation_id});
  for (int i = 0; i < r.rows(); ++i) keys.push_back(r.text(i, 0));
  return keys;
}

void delete_generation(Connection& c, const std::string& generation_id) {
  c.query("DELETE FROM publication_generations WHERE id = $1", {generation_id});
}

// The vault's draft generation id, when the vault is the owner's and has
// one; the publication row stays locked until the transaction ends.
std::optional<std::string> draft_of(Connection& c, const std::string& owner_id, const std::string& vault_id) {
  // OF p locks the publication row and leaves the joined vault row unlocked. The calls that alter
  // or publish a draft take this same lock first, so for one vault they run one after another.
  auto r = c.query(
      "SELECT p.draft_generation FROM publications p JOIN vaults v ON v.id = p.vault_id "
      "WHERE p.vault_id = $1 AND v.owner_id = $2 FOR UPDATE OF p",
      {vault_id, owner_id});
  if (r.empty()) return std::nullopt;
  // A NULL draft_generation gives the same empty result as a missing publication or another
  // owner's vault.
  return r.optional_text(0, 0);
}

}  // namespace

std::optional<PublicationState> PostgresPublishingStore::publication_of(const std::string& owner_id,
                                                                        const std::string& vault_id) {
  return pg::read(pool_, [&](Connection& c) {
    return read_state(c, "p.vault_id = $1 AND v.owner_id = $2", {vault_id, owner_id});
  });
}

// There is no owner condition here. The owner's id comes back in the state for a caller that needs
// it.
std::optional<PublicationState> PostgresPublishingStore::publication_by_id(const std::string& publication_id) {
  return pg::read(pool_, [&](Connection& c) { return read_state(c, "p.id = $1", {publication_id}); });
}

// Opens a new draft for a vault and replaces the one it had; the live generation stays as it is.
// new_publication_id is used only when the vault has no publication yet, so callers must go by the
// publication_id returned. The objects of the replaced draft are not deleted here: their keys come
// back in removed_keys.
std::optional<StartedDraft> PostgresPublishingStore::start_draft(const std::string& owner_id,
                                                                 const std::string& vault_id,
                                                                 const std::string& new_publication_id,
                                                                 const PublicationGeneration& g) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<StartedDraft> {
    // Locks the vault and not the publication, because the publication row may not exist yet. Two
    // first drafts for one vault queue here, and the INSERT below is not attempted twice.
    if (c.query("SELECT 1 FROM vaults WHERE id = $1 AND owner_id = $2 FOR UPDATE", {vault_id, owner_id}).empty()) {
      return std::nullopt;
    }
    StartedDraft out;
    std::optional<std::string> old_draft;
    auto r = c.query("SELECT id, draft_generation FROM publications WHERE vault_id = $1", {vault_id});
    if (!r.empty()) {
      out.publication_id = r.text(0, 0);
      old_draft = r.optional_text(0, 1);
    } else {
      out.publication_id = new_publication_id;
      c.query("INSERT INTO publications (id, vault_id) VALUES ($1, $2)", {out.publication_id, vault_id});
    }
    // The keys are collected before the rows that hold them are deleted.
    if (old_draft) {
      out.removed_keys = generation_keys(c, *old_draft);
      delete_generation(c, *old_draft);
    }
    c.query(
        "INSERT INTO publication_generations (id, publication_id, title, include_attachments, branding_mode, "
        "created_at) VALUES ($1, $2, $3, $4, $5, $6)",
        {g.id, out.publication_id, g.title, std::int64_t{g.include_attachments}, g.branding_mode, g.created_us});
    // Points the publication at the generation only after that row exists.
    c.query("UPDATE publications SET draft_generation = $1 WHERE id = $2", {g.id, out.publication_id});
    return out;
  });
}

bool PostgresPublishingStore::add_draft_file(const std::string& owner_id, const std::string& vault_id,
                                             const PublicationFileRecord& f) {
  return pg::write(pool_, [&](Connection& c) {
    // An empty optional is unequal to any string, so this one test covers a missing publication,
    // another owner's vault, no draft, and a draft that has been replaced since. The methods below
    // rely on the same comparison.
    if (draft_of(c, owner_id, vault_id) != f.generation_id) return false;
    c.query(
        "INSERT INTO publication_files (id, generation_id, source_attachment_id, node_id, name, content_type, "
        "size_bytes, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
        {f.id, f.generation_id, f.source_attachment_id, f.node_id, f.name, f.content_type, f.size_bytes, f.created_us});
    return true;
  });
}

// Records an upload for the draft's payload when file_id is empty, otherwise for that file. The
// result has three cases: no value when the generation is not the draft or the target is not
// found, an empty string when no object was recorded before, and otherwise the key that was
// replaced, which the caller can then remove.
std::optional<std::string> PostgresPublishingStore::set_draft_upload(
    const std::string& owner_id, const std::string& vault_id, const std::string& generation_id,
    const std::string& file_id, const std::string& version, const std::string& sha256, const std::string& key,
    std::int64_t size) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::string> {
    if (draft_of(c, owner_id, vault_id) != generation_id) return std::nullopt;
    std::optional<std::string> previous;
    if (file_id.empty()) {
      auto r = c.query("SELECT payload_key FROM publication_generations WHERE id = $1", {generation_id});
      if (r.empty()) return std::nullopt;
      previous = r.optional_text(0, 0);
      c.query(
          "UPDATE publication_generations SET payload_key = $1, payload_version = $2, payload_size = $3, "
          "payload_sha256 = $4 WHERE id = $5",
          {key, version, size, sha256, generation_id});
    } else {
      // A completed file is not matched, so its object cannot be swapped through this call. size
      // goes to the payload only; a file keeps the size given to add_draft_file.
      auto r = c.query("SELECT object_key FROM publication_files WHERE id = $1 AND generation_id = $2 AND complete = 0",
                       {file_id, generation_id});
      if (r.empty()) return std::nullopt;
      previous = r.optional_text(0, 0);
      c.query("UPDATE publication_files SET object_key = $1, upload_version = $2, sha256 = $3 WHERE id = $4",
              {key, version, sha256, file_id});
    }
    // Turns "no earlier key" into an empty string, since an empty optional already stands for
    // failure.
    return previous.value_or("");
  });
}

// The version must be the one last recorded. If upload v1 is replaced by v2 and v1 then reports
// completion, no row matches and the result is false. Repeating the call with the current version
// matches again and returns true.
bool PostgresPublishingStore::mark_draft_file_complete(const std::string& owner_id, const std::string& vault_id,
                                                       const std::string& generation_id, const std::string& file_id,
                                                       const std::string& version) {
  return pg::write(pool_, [&](Connection& c) {
    if (draft_of(c, owner_id, vault_id) != generation_id) return false;
    return c.query(
                "UPDATE publication_files SET complete = 1 WHERE id = $1 AND generation_id = $2 AND "
                "upload_version = $3",
                {file_id, generation_id, version})
               .affected() > 0;
  });
}

// Records the object and completes the file in one statement, provided the row still holds the key
// the caller read earlier. If two callers both read no key, the first sets its own and completes
// the file; the second matches no row and gets false. IS NOT DISTINCT FROM is needed because in
// SQL NULL = NULL is not true, so a plain comparison would never match a file without an object.
bool PostgresPublishingStore::complete_draft_file_upload(const std::string& owner_id, const std::string& vault_id,
                                                         const std::string& generation_id, const std::string& file_id,
                                                         const std::optional<std::string>& read_key,
                                                         const std::string& version, const std::string& sha256,
                                                         const std::string& key) {
  return pg::write(pool_, [&](Connection& c) {
    if (draft_of(c, owner_id, vault_id) != generation_id) return false;
    return c.query(
                "UPDATE publication_files SET object_key = $1, upload_version = $2, sha256 = $3, complete = 1 "
                "WHERE id = $4 AND generation_id = $5 AND complete = 0 AND object_key IS NOT DISTINCT FROM $6",
                {key, version, sha256, file_id, generation_id, read_key})
               .affected() > 0;
  });
}

// Makes the draft live and removes the generation it replaces, in one transaction. Returns the
// keys of the old live generation's objects; the list is empty on a first publication, while no
// value means nothing was published.
std::optional<std::vector<std::string>> PostgresPublishingStore::publish_draft(const std::string& owner_id,
                                                                               const std::string& vault_id,
                                                                               const std::string& generation_id,
                                                                               const std::string& payload_key,
                                                                               std::int64_t now_us) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::vector<std::string>> {
    if (draft_of(c, owner_id, vault_id) != generation_id) return std::nullopt;
    // Ensures that the payload being published is the one the caller named, not one uploaded
    // since. A draft without a payload has a NULL key, which equals nothing, so it stops here too.
    if (c.query("SELECT 1 FROM publication_generations WHERE id = $1 AND payload_key = $2",
                {generation_id, payload_key})
            .empty()) {
      return std::nullopt;
    }
    std::optional<std::string> old_live;
    // Read before the UPDATE below overwrites live_generation, as the old id would be lost after
    // it.
    auto r = c.query("SELECT live_generation FROM publications WHERE vault_id = $1", {vault_id});
    if (!r.empty()) old_live = r.optional_text(0, 0);
    std::vector<std::string> keys;
    // The publication leaves the old generation before it goes.
    c.query("UPDATE publication_generations SET published_at = $1 WHERE id = $2", {now_us, generation_id});
    // The right-hand sides of an SQL UPDATE see the row as it was, so live_generation receives the
    // draft's id even though the same statement clears draft_generation.
    c.query("UPDATE publications SET live_generation = draft_generation, draft_generation = NULL WHERE vault_id = $1",
            {vault_id});
    if (old_live) {
      keys = generation_keys(c, *old_live);
      delete_generation(c, *old_live);
    }
    return keys;
  });
}

// Gathers the keys of every generation belonging to the publication, live or draft, and then
// deletes it. No value means the vault has no publication under this owner; an empty list means it
// was deleted and had no stored objects.
std::optional<std::vector<std::string>> PostgresPublishingStore::delete_publication(const std::string& owner_id,
                                                                                    const std::string& vault_id) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::vector<std::string>> {
    auto r = c.query(
        "SELECT p.id FROM publications p JOIN vaults v ON v.id = p.vault_id WHERE p.vault_id = $1 AND v.owner_id = $2 "
        "FOR UPDATE OF p",
        {vault_id, owner_id});
    if (r.empty()) return std::nullopt;
    const std::string id = r.text(0, 0);
    auto generations = c.query("SELECT id FROM publication_generations WHERE publication_id = $1", {id});
    std::vector<std::string> keys;
    for (int i = 0; i < generations.rows(); ++i) {
      auto k = generation_keys(c, generations.text(i, 0));
      keys.insert(keys.end(), k.begin(), k.end());
    }
    c.query("DELETE FROM publications WHERE id = $1", {id});
    return keys;
  });
}

// A user without a row gets a default BrandRecord, so a brand never set is not reported as an
// error.
BrandRecord PostgresPublishingStore::brand(const std::string& user_id) {
  auto c = pool_.acquire();
  auto r = c->query("SELECT tagline, logo_object_key, logo_content_type FROM brands WHERE user_id = $1", {user_id});
  BrandRecord b;
  if (!r.empty()) {
    b.tagline = r.text(0, 0);
    b.logo_key = r.optional_text(0, 1);
    b.logo_content_type = r.optional_text(0, 2);
  }
  return b;
}

// Creates the row or changes its tagline alone; a logo already stored stays.
void PostgresPublishingStore::set_tagline(const std::string& user_id, const std::string& tagline) {
  pg::write(pool_, [&](Connection& c) {
    c.query(
        "INSERT INTO brands (user_id, tagline) VALUES ($1, $2) "
        "ON CONFLICT (user_id) DO UPDATE SET tagline = excluded.tagline",
        {user_id, tagline});
    return 0;
  });
}

// Returns the key of the logo it replaces so that the caller can deal with that object. No value
// covers both a user without a brand row and a row without a logo. The key is read under a row
// lock before the write, since the upsert does not return the old value.
std::optional<std::string> PostgresPublishingStore::set_logo(const std::string& user_id, const std::string& key,
                                                             const std::string& content_type) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::string> {
    std::optional<std::string> previous;
    auto r = c.query("SELECT logo_object_key FROM brands WHERE user_id = $1 FOR UPDATE", {user_id});
    if (!r.empty()) previous = r.optional_text(0, 0);
    c.query(
        "INSERT INTO brands (user_id, logo_object_key, logo_content_type) VALUES ($1, $2, $3) "
        "ON CONFLICT (user_id) DO UPDATE SET logo_object_key = excluded.logo_object_key, "
        "logo_content_type = excluded.logo_content_type",
        {user_id, key, content_type});
    return previous;
  });
}

// Empties the logo columns and keeps the row, because the tagline lives in it. For a user without
// a row the UPDATE touches nothing and the result has no value.
std::optional<std::string> PostgresPublishingStore::clear_logo(const std::string& user_id) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<std::string> {
    std::optional<std::string> previous;
    auto r = c.query("SELECT logo_object_key FROM brands WHERE user_id = $1 FOR UPDATE", {user_id});
    if (!r.empty()) previous = r.optional_text(0, 0);
    c.query("UPDATE brands SET logo_object_key = NULL, logo_content_type = NULL WHERE user_id = $1", {user_id});
    return previous;
  });
}

}  // namespace cbn::svc
