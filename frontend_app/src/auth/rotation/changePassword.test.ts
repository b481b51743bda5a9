import { describe, expect, it, vi } from 'vitest';
import { ApiError, type RotationManifest } from '../../api';
import { encryptAttachment } from '../../attachments';
import {
  base64ToBytes,
  bytesToBase64,
  deriveAttachmentWrapKey,
  deriveMasterKey,
  deriveTitleKey,
  importAesKey,
  openSealed,
  randomBytes,
  sealBytes,
  textToBytes,
} from '../../crypto';
import type { LocalProfile } from '../../desktop';
import {
  changePasswordLocally,
  changePasswordOnService,
  passwordFormError,
  type ServiceRoads,
  type SessionView,
} from './changePassword';
import { computePasswordRotation } from './computePasswordRotation';
import { ROTATION_MESSAGES as M } from './rotationMessages';

const OLD = 'old password 123';
const NEW = 'new password 456';
const CHEAP = { m_cost: 256, t_cost: 1, p_cost: 1 };

/** An account sealed under a cheap old key: two vaults (one with a note), a derived and a legacy file key. */
async function fixture() {
  const salt = bytesToBase64(randomBytes(16));
  const master = await deriveMasterKey(OLD, salt, CHEAP);
  const key = await importAesKey(master);
  const titleKey = await deriveTitleKey(master);
  const seal = async (k: CryptoKey, text: string) => bytesToBase64(await sealBytes(k, textToBytes(text)));
  const derivedFile = await encryptAttachment(textToBytes('file'), master);
  const legacyKey = randomBytes(32);
  const manifest: RotationManifest = {
    argon2_salt: salt,
    argon2_params: CHEAP,
    classical_priv_encrypted: await seal(key, 'classical'),
    pq_priv_encrypted: await seal(key, 'pq'),
    key_version: undefined as unknown as number,
    vaults: [
      {
        id: 'v1',
        title_encrypted: await seal(titleKey, 'Title one'),
        vault_note_encrypted: await seal(titleKey, 'a note'),
      },
      { id: 'v2', title_encrypted: await seal(titleKey, 'Title two'), vault_note_encrypted: '' },
    ],
    attachments: [
      { id: 'a1', encryption_meta: derivedFile.encryptionMeta },
      { id: 'a2', encryption_meta: { wrapped_key_b64: bytesToBase64(await sealBytes(key, legacyKey)) } as never },
    ],
  };
  return { manifest, master, legacyKey };
}

const opened = async (key: CryptoKey, b64: string) =>
  new TextDecoder().decode(await openSealed(key, base64ToBytes(b64)));

describe('password rotation', () => {
  it.each([
    [{ current: '', next: 'x'.repeat(12), repeat: 'x'.repeat(12) }, M.currentRequired],
    [{ current: 'c', next: 'x'.repeat(11), repeat: 'x'.repeat(11) }, M.newTooShort(12)],
    [{ current: 'x'.repeat(12), next: 'x'.repeat(12), repeat: 'x'.repeat(12) }, M.mustDiffer],
    [{ current: 'c', next: 'x'.repeat(12), repeat: 'y'.repeat(12) }, M.mismatch],
    [{ current: 'c', next: 'x'.repeat(12), repeat: 'x'.repeat(12) }, null],
  ])('form %o gives %s', (form, expected) => expect(passwordFormError(form)).toBe(expected));

  it('re-seals keys, titles, notes and both kinds of file key so the new master key opens them', async () => {
    const { manifest, legacyKey } = await fixture();
    const profile = { ...manifest, username: 'u', classical_public_key: '', pq_public_key: '', created_at: '' };
    const r = await computePasswordRotation(OLD, NEW, profile, manifest.vaults, manifest.attachments);
    expect(base64ToBytes(r.newProfile.argon2_salt)).toHaveLength(32);
    expect(r.newProfile.key_version).toBe(2);
    expect(r.currentAuthToken).toMatch(/^[0-9a-f]{64}$/);
    const fresh = await deriveMasterKey(NEW, r.newProfile.argon2_salt, r.newProfile.argon2_params);
    expect(fresh).toEqual(r.newMasterKey);
    const key = await importAesKey(fresh);
    const titleKey = await deriveTitleKey(fresh);
    expect(await opened(key, r.newProfile.pq_priv_encrypted)).toBe('pq');
    expect(await opened(titleKey, r.updatedVaults[0]?.title_encrypted ?? '')).toBe('Title one');
    expect(await opened(titleKey, r.updatedVaults[0]?.vault_note_encrypted ?? '')).toBe('a note');
    expect(r.updatedVaults[1]?.vault_note_encrypted).toBeNull();
    const wrap = await deriveAttachmentWrapKey(fresh);
    expect(await openSealed(wrap, base64ToBytes(r.updatedAttachments[0]?.wrapped_key_b64 ?? ''))).toHaveLength(32);
    // The legacy file key is still opened with the master key itself.
    expect(await openSealed(key, base64ToBytes(r.updatedAttachments[1]?.wrapped_key_b64 ?? ''))).toEqual(legacyKey);
  });

  // Each case: how the service behaves, and what the user is told.
  const cases: [string, Partial<Record<keyof ServiceRoads, () => Promise<unknown>>>, string, string][] = [
    [
      'the manifest cannot be read (nothing sent)',
      { getRotationManifest: async () => Promise.reject(new TypeError('Failed to fetch')) },
      'failed',
      M.nothingChanged('Failed to fetch'),
    ],
    [
      'the service refuses the commit',
      { rotateCredentials: async () => Promise.reject(new ApiError(409, 'stale key version')) },
      'failed',
      M.nothingChanged('stale key version'),
    ],
    [
      'the answer is lost but the salt is the new one',
      { rotateCredentials: async () => Promise.reject(new TypeError('Failed to fetch')), getSalt: async () => 'NEW' },
      'committed',
      '',
    ],
    [
      'the answer is lost and the salt is the old one',
      { rotateCredentials: async () => Promise.reject(new TypeError('Failed to fetch')), getSalt: async () => 'OLD' },
      'failed',
      M.nothingChanged('Failed to fetch'),
    ],
    [
      'the answer is lost and the salt cannot be read',
      {
        rotateCredentials: async () => Promise.reject(new TypeError('Failed to fetch')),
        getSalt: async () => Promise.reject(new Error('down')),
      },
      'failed',
      M.unknown,
    ],
    ['the commit succeeds', {}, 'done', ''],
  ];

  it.each(cases)('service: %s', async (_what, overrides, kind, message) => {
    const { manifest } = await fixture();
    let sentSalt = '';
    const roads: ServiceRoads = {
      getRotationManifest: async () => manifest,
      rotateCredentials: async (body) => {
        sentSalt = body.new_argon2_salt;
        if (overrides.rotateCredentials) await overrides.rotateCredentials();
        return { access_token: 'A2', refresh_token: 'R2' };
      },
      getSalt: async () => {
        const which = await (overrides.getSalt ?? (async () => 'OLD'))();
        return { argon2_salt: which === 'NEW' ? sentSalt : manifest.argon2_salt };
      },
    };
    if (overrides.getRotationManifest) roads.getRotationManifest = overrides.getRotationManifest as never;
    const takeUp = vi.fn();
    const session: SessionView = { username: 'alice', masterKey: null, takeUp };
    const lines: string[] = [];
    const outcome = await changePasswordOnService({ current: OLD, next: NEW, repeat: NEW }, roads, session, (l) =>
      lines.push(l),
    );
    expect(outcome.kind).toBe(kind);
    if (kind === 'failed') expect(outcome).toMatchObject({ message });
    expect(takeUp).toHaveBeenCalledTimes(kind === 'done' ? 1 : 0);
    if (kind === 'done') expect(takeUp.mock.calls[0]?.[1]).toEqual({ access_token: 'A2', refresh_token: 'R2' });
    if (!overrides.getRotationManifest)
      expect(lines[1]).toBe('Verifying the current password and re-encrypting 2 titles and 2 attachment keys…');
  });

  it('a wrong current password is told as such and nothing is committed', async () => {
    const { manifest } = await fixture();
    const rotate = vi.fn();
    const outcome = await changePasswordOnService(
      { current: 'wrong password!', next: NEW, repeat: NEW },
      { getRotationManifest: async () => manifest, rotateCredentials: rotate, getSalt: vi.fn() },
      { username: 'alice', masterKey: null, takeUp: vi.fn() },
      () => undefined,
    );
    expect(outcome).toEqual({ kind: 'failed', message: M.wrongPassword });
    expect(rotate).not.toHaveBeenCalled();
  });

  it('local: a committed change is done even when the lobby re-seal keeps failing, which is said', async () => {
    const { manifest, master } = await fixture();
    const profile: LocalProfile = {
      ...manifest,
      username: 'u',
      classical_public_key: 'c',
      pq_public_key: 'p',
      key_version: 4,
      created_at: 't',
    };
    const apply = vi.fn(async (_profile: LocalProfile, _vaults: unknown) => null);
    const rotateLobbyKey = vi.fn(async () => Promise.reject(new Error('disk full')));
    const takeUp = vi.fn();
    const outcome = await changePasswordLocally(
      { current: OLD, next: NEW, repeat: NEW },
      {
        getLocalProfile: async () => profile,
        listLocalVaults: async () => manifest.vaults as never,
        applyLocalPasswordRotation: apply,
        rotateLobbyKey,
      },
      { username: 'u', masterKey: master, takeUp },
      () => undefined,
    );
    expect(outcome).toEqual({ kind: 'done', warnings: [M.lobbyNotResealed('disk full')] });
    expect(rotateLobbyKey).toHaveBeenCalledTimes(3);
    expect(apply.mock.calls[0]?.[0]).toMatchObject({
      username: 'u',
      key_version: 5,
      created_at: 't',
      pq_public_key: 'p',
    });
    expect(takeUp).toHaveBeenCalledTimes(1);
  });
});
