// Records of the service as the client reads them; keys are snake_case.
// A "?" field may be missing from an answer.

export interface Argon2ParamsRecord {
  m_cost: number;
  t_cost: number;
  p_cost: number;
}

export type VaultSharingMode = 'private' | 'shared' | 'published';
export type VaultEncryptionMode = 'standard' | 're-encrypted';

export interface VaultRecord {
  id: string;
  title_encrypted: string;
  vault_color?: string | null;
  vault_note_encrypted?: string | null;
  vault_sharing_mode: VaultSharingMode | string;
  vault_encryption_mode: VaultEncryptionMode | string;
  max_versions: number;
  vault_labels?: string[];
  created_at: string;
  updated_at: string;
}

export interface DekEnvelopeFields {
  eph_classical_public: string;
  eph_pq_ciphertext: string;
  wrapped_dek: string;
}

export interface VaultDetail extends VaultRecord, DekEnvelopeFields {
  /** The current stored version, null before the first upload. */
  minio_version_id: string | null;
  total_version_count?: number;
}

/** Creation input and record update alike: the sealed title and the DEK envelope. */
export interface VaultRecordInput extends DekEnvelopeFields {
  title_encrypted: string;
}

export interface VaultMetaUpdate {
  title_encrypted?: string;
  vault_color?: string | null;
  vault_note_encrypted?: string | null;
  vault_sharing_mode?: string;
  vault_encryption_mode?: string;
  max_versions?: number;
  vault_labels?: string[];
}

export interface CreatedVault {
  id: string;
  minio_object_key?: string;
  upload_url?: string;
}

export interface VersionRecord {
  version_id: string;
  version_number?: number;
  is_latest: boolean;
  saved_at?: string;
  last_modified?: string;
  size_bytes: number;
  eph_classical_public?: string;
  eph_pq_ciphertext?: string;
  wrapped_dek?: string;
}

export interface StorageVaultUsage {
  id: string;
  version_count: number;
  attachment_count: number;
  total_bytes: number;
  attachment_bytes: number;
}

export interface StorageSummary {
  total_bytes: number;
  attachment_count: number;
  attachment_bytes: number;
  vaults: StorageVaultUsage[];
}

/** Opaque to the client library: its meaning belongs to the attachment code. */
export type EncryptionMeta = Record<string, unknown>;

export interface AttachmentRecord {
  id: string;
  node_id?: string | null;
  name: string;
  content_type: string;
  size_bytes: number;
  uploaded_at: string;
  status: string;
  encryption_meta: EncryptionMeta | null;
}

export interface UploadSlot {
  upload_url: string;
  upload_headers: Record<string, string>;
}

export interface AttachmentUploadSlot extends UploadSlot {
  attachment_id: string;
}

export interface ShareUploadSlot extends UploadSlot {
  share_id: string;
}

export interface DownloadTicket {
  download_url: string;
  content_type: string;
  name: string;
  encrypted?: boolean;
  encryption_meta?: EncryptionMeta | null;
}

export interface InitAttachmentInput {
  name: string;
  content_type: string;
  size: number;
  node_id?: string;
  encrypted: true;
  encryption_meta: EncryptionMeta;
}

export interface CompleteUploadInput {
  version_id: string;
  checksum_sha256: string;
}

export interface CopiedAttachment {
  id: string;
  uploaded_at: string;
}

export interface ShareRecord {
  id: string;
  name: string;
  scope: string;
  status: string;
  revoked: boolean;
  share_url: string;
  passphrase_hint: string | null;
  expires_at: string | null;
  created_at: string;
  size_bytes: number;
}

export interface CreateShareInput {
  name: string;
  scope: 'map';
  include_attachments: boolean;
  passphrase_hint?: string;
  expires_at?: string;
  content_type: string;
  size_bytes: number;
  encryption_meta: EncryptionMeta;
}

export interface InitShareAttachmentInput {
  name: string;
  content_type: string;
  size: number;
  node_id: string | null;
  source_attachment_id: string;
  encryption_meta: EncryptionMeta;
}

export interface PublicShareAttachment {
  id: string;
  name: string;
  content_type: string;
  node_id: string | null;
  size_bytes: number;
}

export interface PublicShare {
  name: string;
  passphrase_hint: string | null;
  expires_at: string | null;
  created_at: string;
  size_bytes: number;
  download_url: string;
  encryption_meta: EncryptionMeta;
  attachments: PublicShareAttachment[];
}

export interface PublicShareAttachmentDownload {
  download_url: string;
  name: string;
  content_type: string;
}

// Account and sign-in

export interface SaltRecord {
  argon2_salt: string;
  argon2_params: Argon2ParamsRecord;
}

export interface SealedKeyPairs {
  classical_public_key: string;
  pq_public_key: string;
  classical_priv_encrypted: string;
  pq_priv_encrypted: string;
}

export interface RegisterInput extends SaltRecord, SealedKeyPairs {
  username: string;
  auth_token: string;
  turnstile_token?: string;
}

export interface LoginInput {
  username: string;
  auth_token: string;
}

export interface TokenPair {
  access_token: string;
  refresh_token: string;
}

export type LoginResult = TokenPair & SealedKeyPairs;

export interface Profile {
  username?: string;
  first_name?: string | null;
  last_name?: string | null;
  email?: string | null;
  /** False for an account that signs in with an identity provider only. */
  has_password?: boolean;
}

export interface ProfileUpdate {
  first_name: string;
  last_name: string;
  email: string;
}

/** What an account deletion carries to show the holder is at the keyboard. */
export interface AccountDeletionProof {
  /** The auth token derived from the typed password. */
  auth_token?: string;
  /** For an account without a password: the proof of a fresh sign-in with its provider. */
  reauth_code?: string;
}

export type KeyBundle = SaltRecord & SealedKeyPairs;

export interface UnlockMethod {
  id: string;
  kind: string;
  label: string;
  created_at: string;
  last_used_at: string | null;
}

export interface RegisterUnlockMethodInput {
  id: string;
  kind: 'device';
  label: string;
  wrapped_master_key: string;
}

export interface RotationVault {
  id: string;
  title_encrypted: string;
  vault_note_encrypted: string | null;
}

export interface RotationManifest extends SaltRecord {
  classical_priv_encrypted: string;
  pq_priv_encrypted: string;
  key_version: number;
  vaults: RotationVault[];
  attachments: { id: string; encryption_meta: EncryptionMeta | null }[];
}

export interface RotateCredentialsInput {
  current_auth_token: string;
  new_auth_token: string;
  new_argon2_salt: string;
  new_argon2_params: Argon2ParamsRecord;
  new_classical_priv_encrypted: string;
  new_pq_priv_encrypted: string;
  new_key_version: number;
  updated_vaults: RotationVault[];
  updated_attachments: { id: string; wrapped_key_b64: string }[];
}

export interface OidcProvider {
  id: string;
  display_name: string;
}

export interface DesktopHandoffResult extends TokenPair {
  enrol: boolean;
}

export interface EnrolFederatedInput extends SaltRecord, SealedKeyPairs {
  username: string;
}

/** The account's synced defaults, and the lobby's label list as JSON text. */
export interface AccountSettings {
  locale?: string | null;
  timezone?: string | null;
  date_format?: string | null;
  default_share_expiry_days?: number | null;
  default_map_layout?: string | null;
  default_map_theme?: string | null;
  default_export_format?: string | null;
  default_node_style_preset?: string | null;
  default_include_attachments_on_share?: boolean | null;
  accessibility_reduce_motion?: boolean | null;
  sync_appearance_across_devices?: boolean | null;
  user_labels_json?: string | null;
  [field: string]: unknown;
}

export interface BrandRecord {
  has_logo: boolean;
  tagline: string | null;
}

// Publication

export interface PublicationRecord {
  status: string;
  title: string;
  public_url: string;
  embed_url: string;
  published_at: string | null;
  include_attachments: boolean;
  branding_mode: string;
  attachment_count: number;
  size_bytes: number;
}

export interface CreatePublicationInput {
  title: string;
  content_type: 'application/vnd.cobaltnest.publication+json';
  size_bytes: 0;
  include_attachments: boolean;
  branding_mode: string;
}

export interface InitPublicationAttachmentInput {
  name: string;
  content_type: string;
  size: number;
  node_id: string | null;
  source_attachment_id: string;
}

// Support messages and notifications

export interface ThreadEnvelope {
  wrapped_dek: string;
  eph_classical: string;
  eph_pq: string;
}

export interface MessageThread {
  id: string;
  envelope: ThreadEnvelope;
  subject: string;
  preview: string;
  unread: number;
  kind: string;
  topic: string;
  status: string;
  last_message_at: string;
}

export interface ThreadMessage {
  id: string;
  sender: string;
  sender_label: string;
  body_md: string;
  created_at: string;
}

export interface MessageThreadDetail extends MessageThread {
  messages: ThreadMessage[];
  can_reply: boolean;
}

export interface AdminPublicKey {
  configured: boolean;
  classical_public_key: string;
  pq_public_key: string;
}

export interface CreateThreadInput {
  subject: string;
  body_md: string;
  topic: string;
  user_envelope: ThreadEnvelope;
  admin_envelope: ThreadEnvelope;
}

export interface NotificationSummary {
  total: number;
}

export interface NotificationItem {
  id: string;
  event_type: string;
  category: string;
  object_label_safe: string;
  unread: boolean;
  saved?: boolean;
  done?: boolean;
  priority?: string;
  created_at: string;
}

export interface NotificationSettings {
  inbox_enabled: boolean;
  email_enabled: boolean;
  push_enabled: boolean;
  desktop_enabled: boolean;
  digest_enabled: boolean;
  allow_preview_local_only: boolean;
  share_created: boolean;
  share_revoked: boolean;
  attachment_upload_failures: boolean;
  security_alerts: boolean;
  admin_messages: boolean;
  collaboration_mentions: boolean;
  quiet_hours_start: string | null;
  quiet_hours_end: string | null;
}

// Feedback

export interface FeedbackFields {
  name?: string;
  email?: string;
  subject?: string;
  message: string;
  page_url?: string;
}

export interface PublicFeedbackInput extends FeedbackFields {
  turnstile_token?: string;
}
