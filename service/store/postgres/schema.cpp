/*
 * Holds the database layout as an ordered list of SQL scripts and brings a database up to the last
 * of them. Under a session-level advisory lock, migrate() reads the stored version from a one-row
 * table, then runs each script past it in a transaction that also records the new version. The
 * version is the number of scripts applied, so a script's place in the list is its identity. A
 * failure leaves by exception: the guard undoes the open transaction and gives up the lock, and a
 * later call goes on from the last committed step.
 */
#include "store/postgres/schema.h"

#include <array>

namespace cbn::svc::pg {

namespace {

// Times are microseconds since the epoch (UTC). Text columns that hold
// client ciphertext are stored as received. Flags are 0 or 1, as in the
// embedded database, so both stores read rows the same way. `seq` keeps the
// order rows were written in where two rows may share a time stamp.
constexpr const char* kPgSchemaV1 = R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  username TEXT NOT NULL,
  auth_hash TEXT,
  argon2_salt TEXT NOT NULL,
  argon2_m_cost BIGINT NOT NULL,
  argon2_t_cost BIGINT NOT NULL,
  argon2_p_cost BIGINT NOT NULL,
  classical_public_key TEXT NOT NULL,
  pq_public_key TEXT NOT NULL,
  classical_priv_encrypted TEXT NOT NULL,
  pq_priv_encrypted TEXT NOT NULL,
  key_version BIGINT NOT NULL DEFAULT 1,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  vaults_revision BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
-- User names are unique without regard to case.
CREATE UNIQUE INDEX users_username ON users (lower(username));

CREATE TABLE tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('access', 'refresh')),
  expires_at BIGINT NOT NULL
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
  max_versions BIGINT NOT NULL DEFAULT 50 CHECK (max_versions >= 1),
  vault_labels_json TEXT NOT NULL DEFAULT '[]',
  current_version_id TEXT,
  version_counter BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX vaults_owner ON vaults(owner_id, created_at);

CREATE TABLE versions (
  id TEXT PRIMARY KEY,
  vault_id TEXT NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
  version_number BIGINT NOT NULL,
  size_bytes BIGINT NOT NULL,
  sha256 TEXT NOT NULL,
  eph_classical_public TEXT NOT NULL,
  eph_pq_ciphertext TEXT NOT NULL,
  wrapped_dek TEXT NOT NULL,
  object_key TEXT NOT NULL,
  saved_at BIGINT NOT NULL,
  UNIQUE (vault_id, version_number)
);

CREATE TABLE attachments (
  id TEXT PRIMARY KEY,
  vault_id TEXT NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
  node_id TEXT,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes BIGINT NOT NULL,
  encrypted BIGINT NOT NULL,
  encryption_meta_json TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'uploaded', 'available')),
  object_key TEXT NOT NULL,
  upload_version_id TEXT,
  sha256 TEXT,
  created_at BIGINT NOT NULL,
  uploaded_at BIGINT
);
CREATE INDEX attachments_vault ON attachments(vault_id);

CREATE TABLE unlock_methods (
  id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  label TEXT NOT NULL,
  wrapped_master_key TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  last_used_at BIGINT,
  seq BIGSERIAL,
  PRIMARY KEY (user_id, id)
);

CREATE TABLE shares (
  id TEXT PRIMARY KEY,
  vault_id TEXT NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  scope TEXT NOT NULL,
  include_attachments BIGINT NOT NULL,
  passphrase_hint TEXT,
  expires_at BIGINT,
  content_type TEXT NOT NULL,
  size_bytes BIGINT NOT NULL,
  encryption_meta_json TEXT NOT NULL,
  status TEXT NOT NULL,
  revoked BIGINT NOT NULL DEFAULT 0,
  object_key TEXT NOT NULL,
  upload_version TEXT,
  sha256 TEXT,
  created_at BIGINT NOT NULL,
  seq BIGSERIAL
);
CREATE INDEX shares_vault ON shares(vault_id);

CREATE TABLE share_attachments (
  id TEXT PRIMARY KEY,
  share_id TEXT NOT NULL REFERENCES shares(id) ON DELETE CASCADE,
  source_attachment_id TEXT,
  node_id TEXT,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes BIGINT NOT NULL,
  encryption_meta_json TEXT NOT NULL,
  status TEXT NOT NULL,
  object_key TEXT NOT NULL,
  upload_version TEXT,
  sha256 TEXT,
  created_at BIGINT NOT NULL,
  seq BIGSERIAL
);
CREATE INDEX share_attachments_share ON share_attachments(share_id);

CREATE TABLE publications (
  id TEXT PRIMARY KEY,
  vault_id TEXT NOT NULL UNIQUE REFERENCES vaults(id) ON DELETE CASCADE,
  live_generation TEXT,
  draft_generation TEXT
);

CREATE TABLE publication_generations (
  id TEXT PRIMARY KEY,
  publication_id TEXT NOT NULL REFERENCES publications(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  include_attachments BIGINT NOT NULL,
  branding_mode TEXT NOT NULL,
  payload_key TEXT,
  payload_version TEXT,
  payload_size BIGINT NOT NULL DEFAULT 0,
  payload_sha256 TEXT,
  created_at BIGINT NOT NULL,
  published_at BIGINT
);
CREATE INDEX publication_generations_publication ON publication_generations(publication_id);

CREATE TABLE publication_files (
  id TEXT PRIMARY KEY,
  generation_id TEXT NOT NULL REFERENCES publication_generations(id) ON DELETE CASCADE,
  source_attachment_id TEXT,
  node_id TEXT,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes BIGINT NOT NULL,
  object_key TEXT,
  upload_version TEXT,
  sha256 TEXT,
  complete BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  seq BIGSERIAL
);
CREATE INDEX publication_files_generation ON publication_files(generation_id);

CREATE TABLE brands (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  tagline TEXT NOT NULL DEFAULT '',
  logo_object_key TEXT,
  logo_content_type TEXT
);
)sql";

// What several instances must agree on: failed sign-ins (the limiter counts
// them wherever they happened) and settings of the whole service, such as
// the server secret.
constexpr const char* kPgSchemaShared = R"sql(
CREATE TABLE login_failures (
  key TEXT NOT NULL,                   -- 'u:' + folded user name or 'a:' + client address
  at_s BIGINT NOT NULL,
  seq BIGSERIAL PRIMARY KEY
);
CREATE INDEX login_failures_key ON login_failures(key, at_s);
CREATE INDEX login_failures_at ON login_failures(at_s);

CREATE TABLE service_settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

// Support conversations and the account's activity notifications, as the
// embedded database keeps them; `seq` stands in for its row order.
constexpr const char* kPgSchemaSupport = R"sql(
CREATE TABLE support_threads (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL DEFAULT 'conversation',
  topic TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open',
  subject TEXT NOT NULL,               -- sealed under the thread key
  user_envelope_json TEXT NOT NULL,
  admin_envelope_json TEXT NOT NULL,
  user_deleted BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  last_message_at BIGINT NOT NULL,
  seq BIGSERIAL
);
CREATE INDEX support_threads_user ON support_threads(user_id, last_message_at);
CREATE INDEX support_threads_activity ON support_threads(last_message_at);

CREATE TABLE support_messages (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL REFERENCES support_threads(id) ON DELETE CASCADE,
  sender TEXT NOT NULL CHECK (sender IN ('user', 'admin')),
  sender_label TEXT NOT NULL DEFAULT '',
  body_md TEXT NOT NULL,               -- sealed under the thread key
  seen_by_user BIGINT NOT NULL DEFAULT 0,
  seen_by_admin BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  seq BIGSERIAL
);
CREATE INDEX support_messages_thread ON support_messages(thread_id, created_at);

CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  event_type TEXT NOT NULL,
  category TEXT NOT NULL,
  object_label_safe TEXT NOT NULL DEFAULT '',
  priority TEXT NOT NULL DEFAULT 'normal',
  is_read BIGINT NOT NULL DEFAULT 0,
  is_saved BIGINT NOT NULL DEFAULT 0,
  is_done BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  seq BIGSERIAL
);
CREATE INDEX notifications_user ON notifications(user_id, created_at);

CREATE TABLE notification_settings (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  settings_json TEXT NOT NULL
);
)sql";

// Feedback messages and the keys of their files (the files themselves stay
// in the data folder of the instance that took them).
constexpr const char* kPgSchemaFeedback = R"sql(
CREATE TABLE feedback_messages (
  id TEXT PRIMARY KEY,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,  -- NULL for the public form
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  subject TEXT NOT NULL,
  message TEXT NOT NULL,
  page_url TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  seq BIGSERIAL
);
CREATE INDEX feedback_messages_user ON feedback_messages(user_id);

CREATE TABLE feedback_files (
  id TEXT PRIMARY KEY,
  feedback_id TEXT NOT NULL REFERENCES feedback_messages(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size_bytes BIGINT NOT NULL,
  object_key TEXT NOT NULL
);
CREATE INDEX feedback_files_message ON feedback_files(feedback_id);
)sql";

// Federated sign-in: the provider's subject of an account, sign-ins in
// flight (by the hash of their state) and one-time desktop handoff codes
// (by their hash). Whichever instance the provider sends the browser back
// to finds the flow here.
constexpr const char* kPgSchemaOidc = R"sql(
CREATE TABLE oidc_identities (
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  user_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  pending_enrolment BIGINT NOT NULL DEFAULT 1,
  last_sign_in_at BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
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
  expires_at BIGINT NOT NULL
);
CREATE INDEX oidc_flows_expiry ON oidc_flows(expires_at);
CREATE TABLE oidc_handoffs (
  code_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  challenge TEXT NOT NULL,
  enrol BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX oidc_handoffs_expiry ON oidc_handoffs(expires_at);
)sql";

// Events that rate limits other than the sign-in limiter count (feedback
// messages per account and per address), for every instance together.
constexpr const char* kPgSchemaRateEvents = R"sql(
CREATE TABLE rate_events (
  key TEXT NOT NULL,
  at_s BIGINT NOT NULL,
  seq BIGSERIAL PRIMARY KEY
);
CREATE INDEX rate_events_key ON rate_events(key, at_s);
CREATE INDEX rate_events_at ON rate_events(at_s);
)sql";

// The script at index i takes a database from version i to i + 1, so new scripts go at the end;
// moving or removing one would change what stored versions mean. Editing a script has no effect on
// databases that already ran it. The order also serves the foreign keys: the first script creates
// users, which several later ones reference. A database at version 2 has the first two scripts and
// next runs kPgSchemaSupport, at index 2.
constexpr std::array kMigrations{kPgSchemaV1,       kPgSchemaShared, kPgSchemaSupport,
                                 kPgSchemaFeedback, kPgSchemaOidc,   kPgSchemaRateEvents};

// Any fixed number; all instances of the service use the same one.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(7305011)";
// The key must equal the one in the lock statement, and the call must come from the session that
// took the lock. PostgreSQL counts session-level locks, so each lock needs one unlock.
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(7305011)";

}  // namespace

// The connection must have no transaction open. PostgreSQL only warns about a BEGIN inside a
// transaction, and the first COMMIT here would then end the caller's transaction too. On a new
// database the version starts at 0, all six scripts run and 6 is stored; on a current one the loop
// body is not entered.
void migrate(Connection& conn) {
  // Taken before the version is read, so an instance that had to wait sees the version the first
  // one left and does not repeat its steps. The lock belongs to the session rather than a
  // transaction, which lets it outlast the COMMIT of each step.
  conn.exec(kMigrationLock);
  // Built only after the lock is held, so a failed lock call leads to no unlock. Without this
  // guard, a connection that stays open after a failed step would keep its lock and leave the
  // other instances waiting.
  struct Unlock {
    Connection& c;
    ~Unlock() {
      // This destructor may run while another exception is on its way, and one escaping from it
      // would end the process. If the connection is lost, swallowing the error costs nothing:
      // PostgreSQL drops a session's advisory locks when the session ends.
      try {
        // The rollback has to come before the unlock. After a failed statement PostgreSQL rejects
        // further commands until the transaction ends, so the unlock would be refused too. When
        // every step succeeded, each has committed and there is nothing to undo.
        c.rollback_quietly();
        c.exec(kMigrationUnlock);
      } catch (...) {
      }
    }
  } unlock{conn};
  // Runs on every start and changes nothing once the table exists. Two sessions creating the same
  // table at once can collide in PostgreSQL even with IF NOT EXISTS, so this too needs the lock.
  conn.exec("CREATE TABLE IF NOT EXISTS cbn_schema (version BIGINT NOT NULL)");
  // Zero means that no script has been applied; it stays so when the table has just been created.
  std::int64_t version = 0;
  {
    // No order or limit is needed because the table holds a single row. The inner block ends the
    // result's life before the scripts run.
    auto r = conn.query("SELECT version FROM cbn_schema");
    if (r.empty()) {
      // The row must exist before the loop, whose UPDATE changes rows but adds none. Without it
      // the steps would commit with no version recorded, and the next start would run the first
      // CREATE TABLE again and fail on the existing table.
      conn.exec("INSERT INTO cbn_schema (version) VALUES (0)");
    } else {
      version = r.integer(0, 0);
    }
  }
  // Equal is fine: with six scripts, version 6 passes and leaves nothing to do, while 7 is
  // refused. That happens when an older build of the service meets a database a newer one has
  // migrated. The size is cast to the signed type so that both sides compare as signed numbers.
  if (version > static_cast<std::int64_t>(kMigrations.size())) {
    // Thrown before any script has run, so the newer tables are left as they are; the guard still
    // gives up the lock.
    throw Error("the database schema (" + std::to_string(version) + ") is newer than this service knows", "");
  }
  // The version counts applied scripts, so it is also the index of the next one. From version 4
  // the loop runs indexes 4 and 5, the sign-in and rate event scripts, and stores 5, then 6.
  for (auto i = static_cast<std::size_t>(version); i < kMigrations.size(); ++i) {
    // PostgreSQL can roll back CREATE TABLE and CREATE INDEX, so a step's tables and its version
    // number appear together or not at all.
    conn.exec("BEGIN");
    // A script holds several statements in one string. It cannot go through a prepared or
    // parameterised query, which PostgreSQL limits to one statement.
    conn.exec(kMigrations[i]);
    // Stores the count, not the index: after index 0 the version is 1. It has no WHERE because
    // there is only the one row, and it must stay inside the step's transaction.
    conn.exec("UPDATE cbn_schema SET version = " + std::to_string(i + 1));
    // Each step commits on its own, so a later failure does not undo it. If index 3 fails after 0
    // to 2 have committed, the stored version stays 3 and the next call starts again at index 3.
    conn.exec("COMMIT");
  }
}

}  // namespace cbn::svc::pg
