import { describe, expect, it, vi } from 'vitest';
import { ApiError, type RotationManifest } from '../../../api';
import { encryptAttachment } from '../../../vault/attachments';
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
} from '../../../crypto';
import type { LocalProfile } from '../../../desktop';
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

  type Fixture = Awaited<ReturnType<typeof fixture>>;
  type Fake = (f: Fixture) => Promise<unknown>;
  const lost = async () => Promise.reject(new TypeError('Failed to fetch'));
  // Each case: where the fake service fails, what the user is told, and whether the commit was sent.
  const cases: [string, Partial<Record<keyof ServiceRoads, Fake>>, string, string, boolean][] = [
    [
      'the manifest cannot be read (nothing sent)',
      { getRotationManifest: lost },
      'failed',
      M.nothingChanged('Failed to fetch'),
      false,
    ],
    [
      'a title does not open (nothing sent)',
      {
        getRotationManifest: async ({ manifest }) => ({
          ...manifest,
          vaults: [{ ...manifest.vaults[0], title_encrypted: bytesToBase64(randomBytes(40)) }],
        }),
      },
      'failed',
      M.nothingChanged('Failed to re-encrypt title for vault v1'),
      false,
    ],
    [
      'a file has no key to re-seal (nothing sent)',
      {
        getRotationManifest: async ({ manifest }) => ({
          ...manifest,
          attachments: [{ id: 'a9', encryption_meta: {} as never }],
        }),
      },
      'failed',
      M.nothingChanged('Attachment a9 has no wrapped key to rotate'),
      false,
    ],
    [
      'the service refuses the old password by its code',
      {
        rotateCredentials: async () =>
          Promise.reject(new ApiError(403, 'Current password is incorrect', 'wrong_password')),
      },
      'failed',
      M.wrongPassword,
      true,
    ],
    [
      'an account that signs in with a provider has not done so recently',
      {
        rotateCredentials: async () =>
          Promise.reject(
            new ApiError(
              403,
              'Sign in again with your provider, then change the vault passphrase within ten minutes',
              'reauth_required',
            ),
          ),
      },
      'failed',
      M.providerSignIn,
      true,
    ],
    [
      'the service refuses the commit',
      { rotateCredentials: async () => Promise.reject(new ApiError(409, 'stale key version')) },
      'failed',
      M.nothingChanged('stale key version'),
      true,
    ],
    [
      'the answer is lost but the salt is the new one',
      { rotateCredentials: lost, getSalt: async () => 'NEW' },
      'committed',
      '',
      true,
    ],
    [
      'a gateway fails but the salt is the new one',
      { rotateCredentials: async () => Promise.reject(new ApiError(502, 'Bad Gateway')), getSalt: async () => 'NEW' },
      'committed',
      '',
      true,
    ],
    [
      'the answer is lost and the salt is the old one',
      { rotateCredentials: lost, getSalt: async () => 'OLD' },
      'failed',
      M.nothingChanged('Failed to fetch'),
      true,
    ],
    [
      'the answer is lost and the salt cannot be read',
      { rotateCredentials: lost, getSalt: async () => Promise.reject(new Error('down')) },
      'failed',
      M.unknown,
      true,
    ],
    [
      'the answer is lost and the salt is neither',
      { rotateCredentials: lost, getSalt: async () => 'OTHER' },
      'failed',
      M.unknown,
      true,
    ],
    ['the commit succeeds', {}, 'done', '', true],
  ];

  it.each(cases)('service: %s', async (_what, overrides, kind, message, sent) => {
    const f = await fixture();
    const { manifest } = f;
    let sentSalt = '';
    const rotate = vi.fn(async (body: { new_argon2_salt: string }) => {
      sentSalt = body.new_argon2_salt;
      if (overrides.rotateCredentials) await overrides.rotateCredentials(f);
      return { access_token: 'A2', refresh_token: 'R2' };
    });
    const roads: ServiceRoads = {
      getRotationManifest: async () =>
        (overrides.getRotationManifest ? overrides.getRotationManifest(f) : manifest) as Promise<RotationManifest>,
      rotateCredentials: rotate,
      getSalt: async () => {
        const which = await (overrides.getSalt ?? (async () => 'OLD'))(f);
        const salt =
          which === 'NEW' ? sentSalt : which === 'OLD' ? manifest.argon2_salt : bytesToBase64(randomBytes(32));
        return { argon2_salt: salt };
      },
    };
    const takeUp = vi.fn();
    const session: SessionView = { username: 'alice', masterKey: null, takeUp };
    const lines: string[] = [];
    const outcome = await changePasswordOnService({ current: OLD, next: NEW, repeat: NEW }, roads, session, (l) =>
      lines.push(l),
    );
    expect(outcome.kind).toBe(kind);
    if (kind === 'failed') expect(outcome).toMatchObject({ message });
    expect(rotate).toHaveBeenCalledTimes(sent ? 1 : 0);
    expect(takeUp).toHaveBeenCalledTimes(kind === 'done' ? 1 : 0);
    if (kind === 'done') {
      expect(takeUp.mock.calls[0]?.[1]).toEqual({ access_token: 'A2', refresh_token: 'R2' });
      expect(outcome).toEqual({ kind: 'done', warnings: [M.devicesForgotten], rememberAgain: true });
    }
    if (!overrides.getRotationManifest)
      expect(lines[1]).toBe('Verifying the current password and re-encrypting 2 titles and 2 attachment keys…');
  });

  it('service without a user name: tokens are still taken up, and a lost answer stays unknown', async () => {
    const { manifest } = await fixture();
    const takeUp = vi.fn();
    const getSalt = vi.fn();
    const base = { getRotationManifest: async () => manifest, getSalt };
    const form = { current: OLD, next: NEW, repeat: NEW };
    const session: SessionView = { username: null, masterKey: null, takeUp };
    const done = await changePasswordOnService(
      form,
      { ...base, rotateCredentials: async () => ({ access_token: 'A2', refresh_token: 'R2' }) },
      session,
      () => undefined,
    );
    expect(done.kind).toBe('done');
    expect(takeUp.mock.calls[0]?.[1]).toEqual({ access_token: 'A2', refresh_token: 'R2' });
    const unknown = await changePasswordOnService(form, { ...base, rotateCredentials: lost }, session, () => undefined);
    expect(unknown).toEqual({ kind: 'failed', message: M.unknown });
    expect(getSalt).not.toHaveBeenCalled();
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

  // Local mode: where the fake store fails, and what the user is told.
  const localCases: [
    string,
    Partial<Record<'profile' | 'list' | 'apply' | 'lobby', () => Promise<unknown>>>,
    string,
    boolean,
    string[],
  ][] = [
    ['no active profile', { profile: async () => null }, M.nothingChanged(M.noProfile), false, []],
    [
      'the index cannot be read',
      { list: async () => Promise.reject('IO error: denied') },
      M.nothingChanged('IO error: denied'),
      false,
      [],
    ],
    [
      'the commit command fails',
      { apply: async () => Promise.reject('Invalid username: bob') },
      M.nothingChanged('Invalid username: bob'),
      true,
      [],
    ],
    [
      'the lobby re-seal fails once, then lands',
      { lobby: vi.fn().mockRejectedValueOnce(new Error('busy')).mockResolvedValue(undefined) },
      '',
      true,
      [],
    ],
  ];

  it.each(localCases)('local: %s', async (_what, fail, message, applied, warnings) => {
    const { manifest, master } = await fixture();
    const profile: LocalProfile = {
      ...manifest,
      username: 'u',
      classical_public_key: 'c',
      pq_public_key: 'p',
      key_version: 1,
      created_at: 't',
    };
    const apply = vi.fn(async () => (fail.apply ? fail.apply() : null));
    const takeUp = vi.fn();
    const outcome = await changePasswordLocally(
      { current: OLD, next: NEW, repeat: NEW },
      {
        getLocalProfile: async () => (fail.profile ? ((await fail.profile()) as LocalProfile | null) : profile),
        listLocalVaults: async () => (fail.list ? fail.list() : manifest.vaults) as never,
        applyLocalPasswordRotation: apply,
        rotateLobbyKey: async () => {
          if (fail.lobby) await fail.lobby();
        },
      },
      { username: 'u', masterKey: master, takeUp },
      () => undefined,
    );
    expect(apply).toHaveBeenCalledTimes(applied ? 1 : 0);
    if (message) {
      expect(outcome).toEqual({ kind: 'failed', message });
      expect(takeUp).not.toHaveBeenCalled();
    } else {
      expect(outcome).toEqual({ kind: 'done', warnings });
      expect(takeUp).toHaveBeenCalledTimes(1);
    }
  });

  it('local: a wrong current password never reaches the store', async () => {
    const { manifest } = await fixture();
    const profile: LocalProfile = {
      ...manifest,
      username: 'u',
      classical_public_key: 'c',
      pq_public_key: 'p',
      key_version: 1,
      created_at: 't',
    };
    const apply = vi.fn();
    const outcome = await changePasswordLocally(
      { current: 'not the password', next: NEW, repeat: NEW },
      {
        getLocalProfile: async () => profile,
        listLocalVaults: async () => [],
        applyLocalPasswordRotation: apply,
        rotateLobbyKey: vi.fn(),
      },
      { username: 'u', masterKey: null, takeUp: vi.fn() },
      () => undefined,
    );
    expect(outcome).toEqual({ kind: 'failed', message: M.wrongPassword });
    expect(apply).not.toHaveBeenCalled();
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
