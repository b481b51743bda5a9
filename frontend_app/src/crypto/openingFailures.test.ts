// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { CryptoError, CRYPTO_ERROR_TEXTS } from './cryptoError';
import { unwrapDek, wrapNewDek } from './dekEnvelope';
import { base64ToBytes, bytesToBase64 } from './encoding';
import { decryptJsonDocument, encryptJsonDocument } from './jsonDocumentCodec';
import { generateKeyPairs } from './keyPairs';
import { randomBytes } from './randomBytes';
import { importAesKey, openSealed, sealBytes } from './sealedEnvelope';
import { decryptTitle, encryptTitle } from './titleCodec';
import { decryptTree, encryptTree } from './treeCodec';

const flip = (bytes: Uint8Array, at: number) => {
  const out = new Uint8Array(bytes);
  const i = at < 0 ? out.length + at : at;
  out[i]! ^= 0x01;
  return out;
};

/**
 * One opening operation: `make` seals a fresh value and answers an `open`
 * that takes the sealed bytes and whether to use the right key.
 */
interface Opener {
  name: string;
  make: () => Promise<{ sealed: Uint8Array; open: (sealed: Uint8Array, rightKey: boolean) => Promise<unknown> }>;
}

const SECRET_TEXT = 'top-secret plaintext';

const openers: Opener[] = [
  {
    name: 'openSealed',
    make: async () => {
      const key = await importAesKey(randomBytes(32));
      const other = await importAesKey(randomBytes(32));
      const sealed = await sealBytes(key, new TextEncoder().encode(SECRET_TEXT));
      return { sealed, open: (s, right) => openSealed(right ? key : other, s) };
    },
  },
  {
    name: 'decryptTitle',
    make: async () => {
      const mk = randomBytes(32);
      const sealed = base64ToBytes(await encryptTitle(SECRET_TEXT, mk));
      return { sealed, open: (s, right) => decryptTitle(bytesToBase64(s), right ? mk : randomBytes(32)) };
    },
  },
  {
    name: 'decryptTree',
    make: async () => {
      const dek = randomBytes(32);
      const sealed = await encryptTree({ version: 'tree', root: { id: 'root', text: SECRET_TEXT, children: [] } }, dek);
      return { sealed, open: (s, right) => decryptTree(s, right ? dek : randomBytes(32)) };
    },
  },
  {
    name: 'decryptJsonDocument',
    make: async () => {
      const dek = randomBytes(32);
      const sealed = await encryptJsonDocument({ version: 'board', text: SECRET_TEXT }, dek);
      return { sealed, open: (s, right) => decryptJsonDocument(s, right ? dek : randomBytes(32)) };
    },
  },
  {
    name: 'unwrapDek (wrapped key)',
    make: async () => {
      const me = generateKeyPairs();
      const other = generateKeyPairs();
      const env = await wrapNewDek(me.classical.publicKey, me.pq.publicKey);
      return {
        sealed: env.wrappedDek,
        open: (s, right) => {
          const k = right ? me : other;
          return unwrapDek(k.classical.privateKey, k.pq.secretKey, env.ephClassicalPublic, env.ephPqCiphertext, s);
        },
      };
    },
  },
  {
    name: 'unwrapDek (ML-KEM ciphertext)',
    make: async () => {
      const me = generateKeyPairs();
      const env = await wrapNewDek(me.classical.publicKey, me.pq.publicKey);
      return {
        sealed: env.ephPqCiphertext,
        open: (s, right) =>
          unwrapDek(
            me.classical.privateKey,
            right ? me.pq.secretKey : generateKeyPairs().pq.secretKey,
            env.ephClassicalPublic,
            s,
            env.wrappedDek,
          ),
      };
    },
  },
  {
    name: 'unwrapDek (ephemeral X25519 key)',
    make: async () => {
      const me = generateKeyPairs();
      const env = await wrapNewDek(me.classical.publicKey, me.pq.publicKey);
      return {
        sealed: env.ephClassicalPublic,
        open: (s, right) =>
          unwrapDek(
            right ? me.classical.privateKey : randomBytes(32),
            me.pq.secretKey,
            s,
            env.ephPqCiphertext,
            env.wrappedDek,
          ),
      };
    },
  },
];

type Damage = [string, (s: Uint8Array) => Uint8Array, boolean];

const damages: Damage[] = [
  ['a wrong key', (s) => s, false],
  ['a flipped first byte', (s) => flip(s, 0), true],
  ['a flipped byte in the middle', (s) => flip(s, Math.floor(s.length / 2)), true],
  ['a flipped last byte', (s) => flip(s, -1), true],
  ['one byte cut off', (s) => s.subarray(0, s.length - 1), true],
  ['one byte added', (s) => Uint8Array.of(...s, 0), true],
  ['27 bytes', (s) => s.subarray(0, 27), true],
  ['no bytes at all', () => new Uint8Array(0), true],
];

describe.each(openers)('$name', (opener) => {
  it('opens an undamaged value with the right key', async () => {
    const { sealed, open } = await opener.make();
    await expect(open(sealed, true)).resolves.toBeDefined();
  });

  it.each(damages)('fails as a whole on %s, with a fixed text that leaks nothing', async (_label, damage, rightKey) => {
    const { sealed, open } = await opener.make();
    const failure = await open(damage(sealed), rightKey).then(
      () => undefined,
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(CryptoError);
    const message = (failure as CryptoError).message;
    expect(Object.values(CRYPTO_ERROR_TEXTS)).toContain(message);
    expect(message).not.toContain(SECRET_TEXT);
    expect((failure as CryptoError).cause).toBeUndefined();
  });
});
