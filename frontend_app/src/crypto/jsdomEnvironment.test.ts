// Runs under the app's default jsdom environment, where the editor's and the
// lobby's own tests call this module: its globals must not break Web Crypto,
// byte checks or the in-thread Argon2id fallback.
import { describe, expect, it } from 'vitest';
import { decryptTitle, deriveMasterKey, encryptTitle, generateKeyPairs, unwrapDek, wrapNewDek } from './index';

describe('under jsdom', () => {
  it('derives, wraps, unwraps and seals', async () => {
    expect(typeof window).toBe('object');
    const masterKey = await deriveMasterKey('pw', 'c2FsdHNhbHQ=', { m_cost: 64, t_cost: 1, p_cost: 1 });
    expect(masterKey).toHaveLength(32);
    expect(await decryptTitle(await encryptTitle('Title', masterKey), masterKey)).toBe('Title');
    const keys = generateKeyPairs();
    const env = await wrapNewDek(keys.classical.publicKey, keys.pq.publicKey);
    expect(
      await unwrapDek(
        keys.classical.privateKey,
        keys.pq.secretKey,
        env.ephClassicalPublic,
        env.ephPqCiphertext,
        env.wrappedDek,
      ),
    ).toEqual(env.dek);
  });
});
