// @vitest-environment node
import { MlKem768 } from 'mlkem';
import { describe, expect, it } from 'vitest';
import { isValidEncapsulationKey, mlKemDecapsulate, mlKemEncapsulate, mlKemKeygen } from './mlKem768';

describe('ML-KEM-768', () => {
  const reference = new MlKem768();

  it('makes keys of 1184 and 2400 bytes that the reference implementation encapsulates to', async () => {
    const { publicKey, secretKey } = mlKemKeygen();
    expect(publicKey.length).toBe(1184);
    expect(secretKey.length).toBe(2400);
    const [cipherText, theirShared] = await reference.encap(publicKey);
    expect(mlKemDecapsulate(cipherText, secretKey)).toEqual(theirShared);
  });

  it('encapsulates to reference-made keys, and the reference decapsulates our ciphertexts', async () => {
    const [publicKey, secretKey] = await reference.generateKeyPair();
    const { cipherText, sharedSecret } = mlKemEncapsulate(publicKey);
    expect(cipherText.length).toBe(1088);
    expect(sharedSecret.length).toBe(32);
    expect(await reference.decap(cipherText, secretKey)).toEqual(sharedSecret);
  });

  it('answers an unrelated secret, not an error, for an altered ciphertext (implicit rejection)', () => {
    const { publicKey, secretKey } = mlKemKeygen();
    const { cipherText, sharedSecret } = mlKemEncapsulate(publicKey);
    cipherText[100]! ^= 1;
    const other = mlKemDecapsulate(cipherText, secretKey);
    expect(other.length).toBe(32);
    expect(other).not.toEqual(sharedSecret);
  });

  describe('modulus check of the encapsulation key', () => {
    // Writes one 12-bit coefficient (index 0..767) of the polynomial part.
    function withCoefficient(key: Uint8Array, index: number, value: number): Uint8Array {
      const out = new Uint8Array(key);
      const at = Math.floor(index / 2) * 3;
      if (index % 2 === 0) {
        out[at] = value & 0xff;
        out[at + 1] = (out[at + 1]! & 0xf0) | (value >> 8);
      } else {
        out[at + 1] = (out[at + 1]! & 0x0f) | ((value & 0x0f) << 4);
        out[at + 2] = value >> 4;
      }
      return out;
    }

    it.each([
      ['the first coefficient at q', 0, 3329, false],
      ['an odd coefficient at q', 1, 3329, false],
      ['a coefficient at 4095', 301, 4095, false],
      ['the last coefficient at q', 767, 3329, false],
      ['the first coefficient at q - 1', 0, 3328, true],
      ['the last coefficient at q - 1', 767, 3328, true],
    ])('%s: accepted = %s', (_label, index, value, accepted) => {
      const { publicKey } = mlKemKeygen();
      const key = withCoefficient(publicKey, index, value);
      expect(isValidEncapsulationKey(key)).toBe(accepted);
      if (accepted) expect(() => mlKemEncapsulate(key)).not.toThrow();
      else expect(() => mlKemEncapsulate(key)).toThrow('Invalid public key');
    });

    it('ignores the 32-byte seed after the polynomial part, and refuses a key of the wrong length', () => {
      const { publicKey } = mlKemKeygen();
      const seedAllOnes = new Uint8Array(publicKey);
      seedAllOnes.fill(0xff, 1152);
      expect(isValidEncapsulationKey(seedAllOnes)).toBe(true);
      expect(isValidEncapsulationKey(publicKey.subarray(0, 1183))).toBe(false);
      expect(() => mlKemEncapsulate(new Uint8Array(1185))).toThrow('Invalid public key');
    });
  });

  it('refuses a ciphertext or decapsulation key of the wrong length', () => {
    const { secretKey } = mlKemKeygen();
    expect(() => mlKemDecapsulate(new Uint8Array(1087), secretKey)).toThrow('Key decapsulation failed');
    expect(() => mlKemDecapsulate(new Uint8Array(1088), secretKey.subarray(1))).toThrow('Invalid private key');
  });
});
