// The share package: a passphrase-derived key seals the map and each file.
// No React.
import {
  base64ToBytes,
  bytesToBase64,
  deriveMasterKey,
  importAesKey,
  openSealed,
  randomBytes,
  sealBytes,
} from '../../crypto';
import { sha256Hex } from '../../vault/attachments';
import type { MapDocument } from '../../map';
import { SHARE_TEXTS } from './messages';

export const SHARE_MEDIA_TYPE = 'application/vnd.cobaltnest.share+json';
export const SHARE_FORMAT = 'duskfold-share-v1';

export interface ShareEncryptionMeta {
  format: string;
  algorithm: string;
  kdf: string;
  salt_b64: string;
  memory_kib: number;
  iterations: number;
  parallelism: number;
}

export interface ShareExportPayload {
  title: string;
  tree: MapDocument;
  exported_at: string;
  source_vault_id: string;
  include_attachments: boolean;
}

export interface ShareKdfParams {
  memory_kib: number;
  iterations: number;
  parallelism: number;
}

export const DEFAULT_SHARE_KDF: ShareKdfParams = { memory_kib: 65536, iterations: 3, parallelism: 1 };
// What a recipient's browser agrees to spend on a stranger's package.
export const SHARE_KDF_CAPS: ShareKdfParams = { memory_kib: 262144, iterations: 10, parallelism: 4 };

function checkKdf(p: ShareKdfParams): void {
  const whole = (n: number, min: number, max: number) => Number.isInteger(n) && n >= min && n <= max;
  if (
    !whole(p.parallelism, 1, SHARE_KDF_CAPS.parallelism) ||
    !whole(p.iterations, 1, SHARE_KDF_CAPS.iterations) ||
    !whole(p.memory_kib, 8 * p.parallelism, SHARE_KDF_CAPS.memory_kib)
  ) {
    throw new Error(SHARE_TEXTS.kdfRefused);
  }
}

export async function deriveShareKey(
  passphrase: string,
  salt: Uint8Array,
  params: ShareKdfParams = DEFAULT_SHARE_KDF,
): Promise<{ key: Uint8Array; params: ShareKdfParams }> {
  checkKdf(params);
  const key = await deriveMasterKey(passphrase, bytesToBase64(salt), {
    m_cost: params.memory_kib,
    t_cost: params.iterations,
    p_cost: params.parallelism,
  });
  return { key, params };
}

export async function createShareExport(payload: ShareExportPayload, passphrase: string) {
  const salt = randomBytes(16);
  const { key, params } = await deriveShareKey(passphrase, salt);
  const ciphertext = await sealBytes(await importAesKey(key), new TextEncoder().encode(JSON.stringify(payload)));
  const encryptionMeta: ShareEncryptionMeta = {
    format: SHARE_FORMAT,
    algorithm: 'aes-256-gcm',
    kdf: 'argon2id',
    salt_b64: bytesToBase64(salt),
    ...params,
  };
  return { ciphertext, checksumSha256: await sha256Hex(ciphertext), encryptionMeta, shareKey: key };
}

const numberOr = (v: unknown, fallback: number) => (v === undefined || v === null ? fallback : (v as number));

export async function openShareExport(
  ciphertext: Uint8Array,
  passphrase: string,
  meta: Partial<ShareEncryptionMeta> | null | undefined,
): Promise<{ payload: ShareExportPayload; shareKey: Uint8Array }> {
  if (!meta?.salt_b64) throw new Error(SHARE_TEXTS.missingSalt);
  // A package of another kind is refused before any key work is spent on it.
  if (meta.format !== SHARE_FORMAT || meta.algorithm !== 'aes-256-gcm' || meta.kdf !== 'argon2id') {
    throw new Error(SHARE_TEXTS.unknownFormat);
  }
  const params: ShareKdfParams = {
    memory_kib: numberOr(meta.memory_kib, DEFAULT_SHARE_KDF.memory_kib),
    iterations: numberOr(meta.iterations, DEFAULT_SHARE_KDF.iterations),
    parallelism: numberOr(meta.parallelism, DEFAULT_SHARE_KDF.parallelism),
  };
  const { key } = await deriveShareKey(passphrase, base64ToBytes(meta.salt_b64), params);
  const plain = await openSealed(await importAesKey(key), ciphertext);
  const payload = JSON.parse(new TextDecoder().decode(plain)) as ShareExportPayload;
  return { payload, shareKey: key };
}

export async function encryptShareAttachment(bytes: Uint8Array, shareKey: Uint8Array) {
  const ciphertext = await sealBytes(await importAesKey(shareKey), bytes);
  return { ciphertext, checksumSha256: await sha256Hex(ciphertext) };
}

export async function decryptShareAttachment(ciphertext: Uint8Array, shareKey: Uint8Array): Promise<Uint8Array> {
  return openSealed(await importAesKey(shareKey), ciphertext);
}
