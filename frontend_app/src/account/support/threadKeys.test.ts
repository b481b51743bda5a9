import { describe, expect, it } from 'vitest';
import { bytesToBase64, generateKeyPairs } from '../../crypto';
import { checkSupportKey, supportKeyFingerprint } from './supportKeyPin';
import { createThreadKey, openMessageText, openThreadKeyWith, sealMessageText } from './threadKeys';

const user = generateKeyPairs();
const support = generateKeyPairs();
const pub = (k: typeof user) => ({ classical: k.classical.publicKey, pq: k.pq.publicKey });

describe('thread keys', () => {
  it('seals one key that the user and the support team each open, and texts under it round-trip', async () => {
    const made = await createThreadKey(pub(user), pub(support));
    expect(Object.keys(made.userEnvelope).sort()).toEqual(['eph_classical', 'eph_pq', 'wrapped_dek']);
    const forUser = await openThreadKeyWith(user.classical.privateKey, user.pq.secretKey, made.userEnvelope);
    const forSupport = await openThreadKeyWith(support.classical.privateKey, support.pq.secretKey, made.adminEnvelope);
    expect(forUser).toEqual(made.key);
    expect(forSupport).toEqual(made.key);

    const text = 'Grüße — my map **will not** open 🙈';
    const sealed = await sealMessageText(made.key, text);
    expect(sealed).not.toContain('map');
    expect(await openMessageText(forSupport, sealed, 'fallback')).toBe(text);
  });

  it('does not open the other party’s envelope, and a wrong key or empty text gives the fallback or nothing', async () => {
    const made = await createThreadKey(pub(user), pub(support));
    await expect(openThreadKeyWith(user.classical.privateKey, user.pq.secretKey, made.adminEnvelope)).rejects.toThrow();
    const sealed = await sealMessageText(made.key, 'hello');
    const other = await createThreadKey(pub(user), pub(support));
    expect(await openMessageText(other.key, sealed, 'Unable to decrypt')).toBe('Unable to decrypt');
    expect(await openMessageText(made.key, 'not base64!', 'Unable to decrypt')).toBe('Unable to decrypt');
    expect(await openMessageText(made.key, '', 'Unable to decrypt')).toBe('');
  });
});

describe('pinned support key', () => {
  const record = (k = support) => ({
    configured: true,
    classical_public_key: bytesToBase64(k.classical.publicKey),
    pq_public_key: bytesToBase64(k.pq.publicKey),
  });

  it('takes the key whose fingerprint is pinned and refuses any other', async () => {
    const pinned = await supportKeyFingerprint(pub(support));
    expect(pinned).toMatch(/^[0-9a-f]{64}$/);
    expect(await checkSupportKey(record(), pinned)).toMatchObject({ ok: true });
    expect(await checkSupportKey(record(user), pinned)).toEqual({ ok: false, reason: 'mismatch' });
  });

  it('takes any well-formed key without a pin, and never an unconfigured or malformed one', async () => {
    expect(await checkSupportKey(record(user), '')).toMatchObject({ ok: true });
    const bad = [
      { ...record(), configured: false },
      { ...record(), pq_public_key: '' },
      { ...record(), classical_public_key: bytesToBase64(new Uint8Array(31)) },
      { ...record(), pq_public_key: 'not base64!' },
    ];
    for (const r of bad) expect(await checkSupportKey(r, '')).toEqual({ ok: false, reason: 'unavailable' });
  });
});
