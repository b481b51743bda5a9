import { describe, expect, it } from 'vitest';
import { decryptTitle, encryptTitle, randomBytes } from '../../crypto';
import { keyIdOf, queueRekey } from './queueKeys';

describe('the keys of the change queue', () => {
  it('names each master key by an id that reveals nothing of it, and moves a title to the new key', async () => {
    const oldKey = randomBytes(32);
    const newKey = randomBytes(32);
    const [oldId, newId] = await Promise.all([keyIdOf(oldKey), keyIdOf(new Uint8Array(newKey))]);
    expect(oldId).toMatch(/^[0-9a-f]{32}$/);
    expect(newId).not.toBe(oldId);
    expect(await keyIdOf(new Uint8Array(oldKey))).toBe(oldId);
    expect(oldId).not.toContain(Array.from(oldKey.subarray(0, 4), (b) => b.toString(16).padStart(2, '0')).join(''));

    const rekey = await queueRekey(oldKey, newKey);
    expect(rekey).toMatchObject({ fromKeyId: oldId, toKeyId: newId });
    const moved = await rekey.reseal(await encryptTitle('Plans', oldKey));
    expect(await decryptTitle(moved, newKey)).toBe('Plans');
    await expect(decryptTitle(moved, oldKey)).rejects.toThrow();
    // A text sealed under some other key is not moved.
    await expect(rekey.reseal(await encryptTitle('Plans', randomBytes(32)))).rejects.toThrow();
  });
});
