// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { CryptoError } from './cryptoError';
import { bytesToHex } from './encoding';
import { randomBytes } from './randomBytes';
import { fromHex, nodeX25519, nodeX25519Public } from './testing/nodeReference';
import { x25519PrivateKey, x25519PublicKey, x25519SharedSecret } from './x25519';

describe('X25519', () => {
  it('matches the RFC 7748 section 5.2 scalar-multiplication vectors', () => {
    expect(
      bytesToHex(
        x25519SharedSecret(
          fromHex('a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4'),
          fromHex('e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c'),
        ),
      ),
    ).toBe('c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552');
  });

  it('matches the RFC 7748 section 5.2 iterated vector after 1 and 1000 rounds', () => {
    let k: Uint8Array = fromHex('0900000000000000000000000000000000000000000000000000000000000000');
    let u: Uint8Array = new Uint8Array(k);
    const after: Record<number, string> = {};
    for (let i = 1; i <= 1000; i++) {
      const next = x25519SharedSecret(k, u);
      u = k;
      k = next;
      if (i === 1 || i === 1000) after[i] = bytesToHex(k);
    }
    expect(after).toEqual({
      1: '422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079',
      1000: '684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51',
    });
  });

  it('matches the RFC 7748 section 6.1 key agreement', () => {
    const alicePriv = fromHex('77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a');
    const bobPriv = fromHex('5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb');
    const alicePub = x25519PublicKey(alicePriv);
    const bobPub = x25519PublicKey(bobPriv);
    expect(bytesToHex(alicePub)).toBe('8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a');
    expect(bytesToHex(bobPub)).toBe('de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f');
    const shared = '4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742';
    expect(bytesToHex(x25519SharedSecret(alicePriv, bobPub))).toBe(shared);
    expect(bytesToHex(x25519SharedSecret(bobPriv, alicePub))).toBe(shared);
  });

  it('agrees with Node on public keys and shared secrets of unclamped random private keys', () => {
    for (let i = 0; i < 8; i++) {
      const a = x25519PrivateKey();
      const b = randomBytes(32);
      expect(x25519PublicKey(a)).toEqual(nodeX25519Public(a));
      expect(x25519SharedSecret(a, x25519PublicKey(b))).toEqual(nodeX25519(a, nodeX25519Public(b)));
    }
  });

  // Points of small order make the shared secret all zero whatever the private key.
  it.each([
    ['zero', '0000000000000000000000000000000000000000000000000000000000000000'],
    ['one', '0100000000000000000000000000000000000000000000000000000000000000'],
    ['order 8', 'e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800'],
    ['order 8 (other)', '5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157'],
    ['p - 1', 'ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f'],
    ['p (non-canonical zero)', 'edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f'],
  ])('fails on a small-order public key (%s)', (_label, hex) => {
    expect(() => x25519SharedSecret(x25519PrivateKey(), fromHex(hex))).toThrow('Key agreement failed');
  });

  it.each([0, 31, 33])('refuses %i-byte keys', (n) => {
    expect(() => x25519PublicKey(new Uint8Array(n))).toThrow(CryptoError);
    expect(() => x25519SharedSecret(new Uint8Array(n), x25519PublicKey(x25519PrivateKey()))).toThrow(CryptoError);
    expect(() => x25519SharedSecret(x25519PrivateKey(), new Uint8Array(n))).toThrow(CryptoError);
  });
});
