/*
 * Holds the database schema as an ordered list of SQL scripts and brings a database up to date by
 * running those it has not had yet. The number of scripts applied is kept in the database itself,
 * as SQLite's user_version, and moves in the same transaction as the script it counts. Most of the
 * rules on the data live in the SQL: rows that belong to an account or a vault go with it through
 * ON DELETE CASCADE. A cascade removes rows only, so the stored bytes named by an object_key must
 * be dealt with separately, with the keys read before the delete.
 */
#include "store/sqlite/schema.h"

#include <array>

namespace cbn::svc::sqlite {

namespace {

// Times are microseconds since the epoch (UTC). Text columns that hold
// client ciphertext are stored as received.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  auth_hash TEXT,                      -- NULL for a federated account not yet enrolled
  argon2_salt TEXT NOT NULL,
  argon2_m_cost INTEGER NOT NULL,
  argon2_t_cost INTEGER NOT NULL,
  argon2_p_cost INTEGER NOT NULL,
  classical_public_key TEXT NOT NULL,
  pq_public_key TEXT NOT NULL,
  classical_priv_encrypted TEXT NOT NULL,
  pq_priv_encrypted TEXT NOT NULL,
  key_version INTEGER NOT NULL DEFAULT 1,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  vaults_revision INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);

CREATE TABLE tokens (
  token_hash TEXT PRIMARY KEY,         -- SHA-256 of the token; the token itself is never stored
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('access', 'refresh')),
  expires_at INTEGER NOT NULL
);
CREATE INDEX tokens_user ON tokens(user_id);
CREATE INDEX tokens_expiry ON tokens(expires_at);

CREATE TABLE account_settings (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  settings_json TEXT NOT NULL
);

CREATE TABLE vaults (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title_encrypted TEXT NOT NULL,
  eph_classical_public TEXT NOT NULL,
  eph_pq_ciphertext TEXT NOT NULL,
  wrapped_dek TEXT NOT NULL,
  vault_color TEXT,
  vault_note_encrypted TEXT,
  vault_sharing_mode TEXT NOT NULL DEFAULT 'private'
    CHECK (vault_sharing_mode IN ('private', 'shared', 'published')),
  vault_encryption_mode TEXT NOT NULL DEFAULT 'standard'
    CHECK (vault_encryption_mode IN ('standard', 're-encrypted')),
  max_versions INTEGER NOT NULL DEFAULT 50 CHECK (max_versions >= 1),
  vault_labels_json TEXT NOT NULL DEFAULT '[]',
  current_version_id TEXT,
  version_counter INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX vaults_owner ON vaults(owner_id, created_at);

CREATE TABLE versions (
  id TEXT PRIMARY KEY,
  vault_id TEXT NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
  version_number INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL,
  sha256 TEXT NOT NULL,
  eph_classical_public TEXT NOT NULL,
  eph_pq_ciphertext TEXT NOT NULL,
  wrapped_dek TEXT NOT NULL,
  object_key TEXT NOT NULL,
  saved_at INTEGER NOT NULL,
  UNIQUE (vault_id, version_number)
);

CREATE TABLE attachments (
  id TEXT PRIMARY KEY,
  vault_id TEXT NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
  node_id TEXT,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  encrypted INTEGER NOT NULL,
  encryption_meta_json TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'uploaded', 'available')),
  object_key TEXT NOT NULL,
  upload_version_id TEXT,
  sha256 TEXT,
  created_at INTEGER NOT NULL,
  uploaded_at INTEGER
);
CREATE INDEX attachments_vault ON attachments(vault_id);

-- The tables below back the endpoints that later releases answer: remembered
-- devices, federated sign-in, share exports, publications, brand, support
-- messages, notifications and feedback.
CREATE TABLE unlock_methods (
  id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  label TEXT NOT NULL,
  wrapped_master_key TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_used_at INTEGER,
  PRIMARY KEY (user_id, id)
);

CREATE TABLE federated_identities (
  provider_id TEXT NOT NULL,
  subject TEXT NOT NULL,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (provider_id, subject)
);

CREATE TABLE oidc_handoffs (
  code_hash TEXT PRIMARY KEY,
  provider_id TEXT NOT NULL,
  subject TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);

CREATE TABLE shares (
  id TEXT PRIMARY KEY,
  vault_id TEXT NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  scope TEXT NOT NULL,
  include_attachments INTEGER NOT NULL,
  passphrase_hint TEXT,
  expires_at INTEGER,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  encryption_meta_json TEXT NOT NULL,
  status TEXT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0,
  object_key TEXT NOT NULL,
  sha256 TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX shares_vault ON shares(vault_id);

CREATE TABLE share_attachments (
  id TEXT PRIMARY KEY,
  share_id TEXT NOT NULL REFERENCES shares(id) ON DELETE CASCADE,
  source_attachment_id TEXT,
  node_id TEXT,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  encryption_meta_json TEXT NOT NULL,
  status TEXT NOT NULL,
  object_key TEXT NOT NULL,
  sha256 TEXT,
  created_at INTEGER NOT NULL
);

CREATE TABLE publications (
  id TEXT PRIMARY KEY,
  vault_id TEXT NOT NULL UNIQUE REFERENCES vaults(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  include_attachments INTEGER NOT NULL,
  branding_mode TEXT NOT NULL,
  status TEXT NOT NULL,
  object_key TEXT NOT NULL,
  sha256 TEXT,
  published_at INTEGER
);

CREATE TABLE publication_attachments (
  id TEXT PRIMARY KEY,
  publication_id TEXT NOT NULL REFERENCES publications(id) ON DELETE CASCADE,
  source_attachment_id TEXT,
  node_id TEXT,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  status TEXT NOT NULL,
  object_key TEXT NOT NULL,
  sha256 TEXT
);

CREATE TABLE brands (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  tagline TEXT NOT NULL DEFAULT '',
  logo_object_key TEXT,
  logo_content_type TEXT
);

CREATE TABLE support_threads (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  topic TEXT NOT NULL,
  subject TEXT NOT NULL,
  user_envelope_json TEXT NOT NULL,
  admin_envelope_json TEXT NOT NULL,
  unread INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);

CREATE TABLE support_messages (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL REFERENCES support_threads(id) ON DELETE CASCADE,
  author TEXT NOT NULL,
  body_md TEXT NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  payload_json TEXT NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0,
  is_saved INTEGER NOT NULL DEFAULT 0,
  is_done INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);

CREATE TABLE notification_settings (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  settings_json TEXT NOT NULL
);

CREATE TABLE feedback (
  id TEXT PRIMARY KEY,
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  fields_json TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
)sql";

// Publications keep a live generation and at most one draft, so a publish
// that stops part way never shows readers a mix of old and new files. The
// first release's publication tables were never written.
constexpr const char* kSchemaV2 = R"sql(
DROP TABLE publication_attachments;
DROP TABLE publications;

CREATE TABLE publications (
  id TEXT PRIMARY KEY,                 -- the public id; it stays across republishing
  vault_id TEXT NOT NULL UNIQUE REFERENCES vaults(id) ON DELETE CASCADE,
  live_generation TEXT,                -- NULL while nothing is public
  draft_generation TEXT
);

CREATE TABLE publication_generations (
  id TEXT PRIMARY KEY,
  publication_id TEXT NOT NULL REFERENCES publications(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  include_attachments INTEGER NOT NULL,
  branding_mode TEXT NOT NULL,
  payload_key TEXT,
  payload_version TEXT,
  payload_size INTEGER NOT NULL DEFAULT 0,
  payload_sha256 TEXT,
  created_at INTEGER NOT NULL,
  published_at INTEGER
);
CREATE INDEX publication_generations_publication ON publication_generations(publication_id);

CREATE TABLE publication_files (
  id TEXT PRIMARY KEY,
  generation_id TEXT NOT NULL REFERENCES publication_generations(id) ON DELETE CASCADE,
  source_attachment_id TEXT,
  node_id TEXT,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  object_key TEXT,
  upload_version TEXT,
  sha256 TEXT,
  complete INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX publication_files_generation ON publication_files(generation_id);
)sql";

// Share packages and their files remember which upload their completion
// verified, so a late upload cannot replace checked bytes.
constexpr const char* kSchemaV3 = R"sql(
ALTER TABLE shares ADD COLUMN upload_version TEXT;
ALTER TABLE share_attachments ADD COLUMN upload_version TEXT;
CREATE INDEX share_attachments_share ON share_attachments(share_id);
)sql";

// Support conversations and activity notifications. The first release's
// tables for them were never written; these keep who has seen which message
// and let a user drop a conversation while the support side keeps its copy.
constexpr const char* kSchemaSupport = R"sql(
DROP TABLE support_messages;
DROP TABLE support_threads;
DROP TABLE notifications;
DROP TABLE notification_settings;

CREATE TABLE support_threads (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL DEFAULT 'conversation',
  topic TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open',
  subject TEXT NOT NULL,               -- sealed under the thread key
  user_envelope_json TEXT NOT NULL,    -- the thread key for the user
  admin_envelope_json TEXT NOT NULL,   -- the thread key for the support side
  user_deleted INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  last_message_at INTEGER NOT NULL
);
CREATE INDEX support_threads_user ON support_threads(user_id, last_message_at);
CREATE INDEX support_threads_activity ON support_threads(last_message_at);

CREATE TABLE support_messages (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL REFERENCES support_threads(id) ON DELETE CASCADE,
  sender TEXT NOT NULL CHECK (sender IN ('user', 'admin')),
  sender_label TEXT NOT NULL DEFAULT '',
  body_md TEXT NOT NULL,               -- sealed under the thread key
  seen_by_user INTEGER NOT NULL DEFAULT 0,
  seen_by_admin INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX support_messages_thread ON support_messages(thread_id, created_at);

CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  event_type TEXT NOT NULL,
  category TEXT NOT NULL,
  object_label_safe TEXT NOT NULL DEFAULT '',
  priority TEXT NOT NULL DEFAULT 'normal',
  is_read INTEGER NOT NULL DEFAULT 0,
  is_saved INTEGER NOT NULL DEFAULT 0,
  is_done INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX notifications_user ON notifications(user_id, created_at);

CREATE TABLE notification_settings (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  settings_json TEXT NOT NULL
);
)sql";

// Feedback from the settings hub and the sign-in pages, with up to three
// files each (kept in the data folder's feedback/ folder). A signed-in
// sender's messages go with their account.
constexpr const char* kSchemaFeedback = R"sql(
CREATE TABLE feedback_messages (
  id TEXT PRIMARY KEY,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,  -- NULL for the public form
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  subject TEXT NOT NULL,
  message TEXT NOT NULL,
  page_url TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX feedback_messages_user ON feedback_messages(user_id);

CREATE TABLE feedback_files (
  id TEXT PRIMARY KEY,
  feedback_id TEXT NOT NULL REFERENCES feedback_messages(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  object_key TEXT NOT NULL
);
CREATE INDEX feedback_files_message ON feedback_files(feedback_id);
)sql";

// Federated sign-in: the provider's subject of an account, sign-ins in
// flight at a provider (by the hash of their state) and the one-time desktop
// handoff codes (by their hash). Tokens are minted when a code is redeemed,
// so none is kept here. The first schema's placeholders for this were never
// written to and do not fit the flow, so they make way.
constexpr const char* kSchemaOidc = R"sql(
DROP TABLE oidc_handoffs;
DROP TABLE federated_identities;
CREATE TABLE oidc_identities (
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  user_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  pending_enrolment INTEGER NOT NULL DEFAULT 1,
  last_sign_in_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (provider, subject)
);
CREATE TABLE oidc_flows (
  state_hash TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  nonce TEXT NOT NULL,
  code_verifier TEXT NOT NULL,
  client_state TEXT,
  return_to TEXT,
  handoff_challenge TEXT,
  expires_at INTEGER NOT NULL
);
CREATE INDEX oidc_flows_expiry ON oidc_flows(expires_at);
CREATE TABLE oidc_handoffs (
  code_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  challenge TEXT NOT NULL,
  enrol INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX oidc_handoffs_expiry ON oidc_handoffs(expires_at);
)sql";

// The position in this list is the version: entry 0 takes an empty database to version 1, and the
// last of the six leaves it at 6. A script that has run on some database is not run there again,
// so a schema change belongs in a new entry at the end; editing, reordering or removing an old one
// would make existing databases differ from new ones. Later scripts also build on earlier ones:
// kSchemaV2 drops tables that kSchemaV1 made, without IF EXISTS, and kSchemaV3 adds columns to its
// shares tables.
constexpr std::array kMigrations{kSchemaV1, kSchemaV2, kSchemaV3, kSchemaSupport, kSchemaFeedback, kSchemaOidc};

}  // namespace

// Steps are committed one by one, so when the fourth script fails the database stays at version 3,
// the exception reaches the caller, and the next call resumes with that same script. The
// connection must have no transaction open, because SQLite does not nest BEGIN. No other
// connection may migrate the same database meanwhile: the version is read before the write lock is
// taken, and a second runner would repeat scripts that are already applied.
void migrate(Connection& conn) {
  // SQLite reports user_version 0 for a database where it was never set, so a new file starts at
  // the first script. The same holds for a file that has tables but no version: kSchemaV1 would
  // then run on it and fail at the first table that already exists.
  std::int64_t version = 0;
  {
    // The block is there for the Statement's lifetime. It is stepped to its one row and not to the
    // end, so it stays active until its destructor resets it. That has to happen before the loop,
    // since SQLite refuses to drop a table while a read is still active on the same connection,
    // and several scripts drop tables.
    auto st = conn.prepare("PRAGMA user_version");
    if (st.step()) version = st.integer(0);
  }
  // The stored version is also the index of the first script still to run. A database at version 3
  // starts with kSchemaSupport at index 3 and goes on through kSchemaFeedback and kSchemaOidc,
  // ending at 6. One already at 6 skips the loop and is not written to at all, so calling this on
  // each start costs a single read.
  for (auto i = static_cast<std::size_t>(version); i < kMigrations.size(); ++i) {
    // Table changes are transactional in SQLite, so a script that fails half way leaves none of
    // its tables or drops behind. The transaction is made inside the loop so that a finished step
    // is kept even when a later one fails. This takes SQLite's own write lock but not the pool's
    // write_mutex, so another writer is waited for only as long as the connection's busy timeout
    // allows.
    Transaction tx(conn);
    // exec runs the statements of a script in order, stops at the first error and throws, and puts
    // nothing in the statement cache. Foreign keys are on for this connection, and SQLite ignores
    // attempts to switch them off inside a transaction. Dropping a table then first deletes its
    // rows and carries out their ON DELETE actions: a later script that rebuilt users by dropping
    // it would also empty tokens, vaults and the other tables that cascade from it. The scripts
    // here drop child tables before their parents.
    conn.exec(kMigrations[i]);
    conn.exec("PRAGMA user_version = " + std::to_string(i + 1));
    // Script and version become permanent together here. Without this call the Transaction's
    // destructor would roll both back, and the next start would run the same script again.
    // Connection sets synchronous to FULL, so a committed step is on disk before the next one
    // begins.
    tx.commit();
  }
}

}  // namespace cbn::svc::sqlite
