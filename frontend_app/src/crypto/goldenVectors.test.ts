// @vitest-environment node
// Bytes sealed once and committed: these must open forever, whatever changes
// in the code, because records on the service and on disk were made the same way.
import { describe, expect, it } from 'vitest';
import { unwrapDek } from './dekEnvelope';
import { base64ToBytes, bytesToHex, textToBytes } from './encoding';
import golden from './fixtures/goldenVectors.json';
import { decryptJsonDocument } from './jsonDocumentCodec';
import { importAesKey, openSealed } from './sealedEnvelope';
import { deriveAuthToken } from './subKeys';
import { fromHex, nodeHkdf } from './testing/nodeReference';
import { decryptTitle } from './titleCodec';
import { decryptTreeChecked } from './treeCodec';

const masterKey = fromHex(golden.masterKeyHex);

describe('golden vectors', () => {
  it('derives the recorded auth token from the master key', async () => {
    expect(await deriveAuthToken(masterKey)).toBe(golden.authTokenHex);
    expect(bytesToHex(nodeHkdf(masterKey, 'dusk-fold-auth-v1'))).toBe(golden.authTokenHex);
  });

  it.each(golden.titles)('opens the sealed title $text', async ({ text, sealed }) => {
    expect(await decryptTitle(sealed, masterKey)).toBe(text);
    expect(base64ToBytes(sealed).length).toBe(28 + textToBytes(text).length);
  });

  it('opens the account private keys sealed under the master key itself, then the document key, then the map', async () => {
    const master = await importAesKey(masterKey);
    const classicalPrivate = await openSealed(master, base64ToBytes(golden.account.classical_priv_encrypted));
    const pqSecret = await openSealed(master, base64ToBytes(golden.account.pq_priv_encrypted));
    expect(pqSecret.subarray(1152, 1152 + 1184)).toEqual(base64ToBytes(golden.account.pq_public_key));

    const env = golden.dekEnvelope;
    const dek = await unwrapDek(
      classicalPrivate,
      pqSecret,
      base64ToBytes(env.eph_classical_public),
      base64ToBytes(env.eph_pq_ciphertext),
      base64ToBytes(env.wrapped_dek),
    );
    expect(bytesToHex(dek)).toBe(golden.dekHex);

    expect(await decryptTreeChecked(base64ToBytes(golden.tree.sealed), dek)).toEqual({
      document: golden.tree.document,
      fallback: false,
    });
    expect(await decryptJsonDocument(base64ToBytes(golden.board.sealed), dek)).toEqual(golden.board.document);
  });
});
