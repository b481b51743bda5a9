// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { generateSharePassphrase, SHARE_PASSPHRASE_ALPHABET, SHARE_PASSPHRASE_MIN_LENGTH } from './sharePassphrase';

afterEach(() => {
  vi.restoreAllMocks();
});

/** Makes the random source answer the given bytes, in calls of whatever size are asked. */
function stubRandom(bytes: number[]) {
  let next = 0;
  return vi.spyOn(globalThis.crypto, 'getRandomValues').mockImplementation((array) => {
    const view = array as Uint8Array;
    for (let i = 0; i < view.length; i++) {
      if (next >= bytes.length) throw new Error('test ran out of random bytes');
      view[i] = bytes[next++]!;
    }
    return array;
  });
}

describe('generateSharePassphrase', () => {
  it('answers four groups of five from the 31-character alphabet by default', () => {
    expect(SHARE_PASSPHRASE_ALPHABET).toHaveLength(31);
    expect(SHARE_PASSPHRASE_ALPHABET).not.toMatch(/[ilo01]/);
    const alphabet = `[${SHARE_PASSPHRASE_ALPHABET}]`;
    for (let i = 0; i < 50; i++) {
      const p = generateSharePassphrase();
      expect(p).toMatch(new RegExp(`^${alphabet}{5}-${alphabet}{5}-${alphabet}{5}-${alphabet}{5}$`));
      expect(p.length).toBeGreaterThanOrEqual(SHARE_PASSPHRASE_MIN_LENGTH);
    }
    expect(generateSharePassphrase(2, 3)).toMatch(new RegExp(`^${alphabet}{3}-${alphabet}{3}$`));
  });

  it('maps byte b to alphabet[b mod 31] and skips bytes 248 to 255, drawing more when needed', () => {
    // Six wanted: the first draw of six yields four usable bytes, the second draw finishes.
    const spy = stubRandom([0, 248, 30, 255, 31, 247, /* second draw */ 252, 62, 249, 93, 250, 251]);
    expect(generateSharePassphrase(2, 3)).toBe('a9a-9aa');
    expect(spy).toHaveBeenCalledTimes(2);
  });

  it('never lets the top bytes bias the result: all of 248..255 are skipped', () => {
    stubRandom([248, 249, 250, 251, 252, 253, 254, 255, 1, 2, 3, 4, 5, 6, 7, 8]);
    // First draw (8 bytes) is all skipped; the second supplies b..i.
    expect(generateSharePassphrase(2, 4)).toBe('bcde-fghj');
  });

  it.each([
    [0, 5],
    [4, 0],
    [1.5, 2],
  ])('refuses %s groups of %s', (groups, length) => {
    expect(() => generateSharePassphrase(groups, length)).toThrow('Invalid cryptographic input');
  });
});
