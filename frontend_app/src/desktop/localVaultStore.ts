import { invokeByteListCommand, invokeCommand } from './invokeCommand';
import type {
  LocalProfile,
  LocalStorageDirInfo,
  LocalStorageSummary,
  LocalVaultMeta,
  RotatedVaultEntry,
} from './records';

/** Arguments of `save_local_vault`: the sealed title and the DEK envelope, stored as given. */
export interface NewLocalVault {
  titleEncrypted: string;
  ephClassicalPublic: string;
  ephPqCiphertext: string;
  wrappedDek: string;
}

/** Arguments of `update_local_vault_meta`; a field left out or null keeps its value. */
export interface LocalVaultMetaUpdate {
  vaultColor?: string | null;
  vaultNoteEncrypted?: string | null;
  vaultSharingMode?: string | null;
  vaultEncryptionMode?: string | null;
  maxVersions?: number | null;
  titleEncrypted?: string | null;
  ephClassicalPublic?: string | null;
  ephPqCiphertext?: string | null;
  wrappedDek?: string | null;
}

export const listLocalVaults = () => invokeCommand<LocalVaultMeta[]>('list_local_vaults');

export const getLocalVaultDetail = (id: string) => invokeCommand<LocalVaultMeta>('get_local_vault_detail', { id });

export const saveLocalVault = (vault: NewLocalVault) => invokeCommand<string>('save_local_vault', { ...vault });

export const updateLocalVaultMeta = (id: string, update: LocalVaultMetaUpdate) =>
  invokeCommand<null>('update_local_vault_meta', { id, ...update });

export const deleteLocalVault = (id: string) => invokeCommand<null>('delete_local_vault', { id });

// The blob crosses as a JSON array of numbers, which the desktop bridge
// writes and reads straight from the bytes.
export const saveLocalVaultBlob = (id: string, blob: Uint8Array) =>
  invokeCommand<null>('save_local_vault_blob', { id, blob });

export const getLocalVaultBlob = (id: string) => invokeByteListCommand('get_local_vault_blob', { id });

export const getLocalStorageSummary = () => invokeCommand<LocalStorageSummary>('get_local_storage_summary');

export const getLocalProfile = () => invokeCommand<LocalProfile | null>('get_local_profile');

export const applyLocalPasswordRotation = (newProfile: LocalProfile, updatedVaults: RotatedVaultEntry[]) =>
  invokeCommand<null>('apply_local_password_rotation', { newProfile, updatedVaults });

export const getLocalStorageDir = () => invokeCommand<LocalStorageDirInfo>('get_local_storage_dir');

export const setLocalStorageDir = (path: string) =>
  invokeCommand<LocalStorageDirInfo>('set_local_storage_dir', { path });

export const resetLocalStorageDir = () => invokeCommand<LocalStorageDirInfo>('reset_local_storage_dir');

export const pickLocalStorageDir = () => invokeCommand<string | null>('pick_local_storage_dir');

export const isWslEnvironment = () => invokeCommand<boolean>('is_wsl_environment');

/** `dataBase64`: the attachment's bytes in standard Base64 with padding. */
export const saveLocalAttachment = (vaultId: string, attachmentId: string, dataBase64: string) =>
  invokeCommand<null>('save_local_attachment', { vaultId, attachmentId, dataBase64 });

/** Answers the stored bytes as standard Base64 with padding. */
export const getLocalAttachment = (vaultId: string, attachmentId: string) =>
  invokeCommand<string>('get_local_attachment', { vaultId, attachmentId });
