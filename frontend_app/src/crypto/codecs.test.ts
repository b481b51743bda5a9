// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { CryptoError } from './cryptoError';
import { base64ToBytes, bytesToBase64, textToBytes } from './encoding';
import { decryptJsonDocument, encryptJsonDocument } from './jsonDocumentCodec';
import { randomBytes } from './randomBytes';
import { importAesKey, sealBytes } from './sealedEnvelope';
import { nodeHkdf, nodeOpen } from './testing/nodeReference';
import { decryptTitle, encryptTitle } from './titleCodec';
import { decryptTree, decryptTreeChecked, encryptTree } from './treeCodec';

const DEFAULT_MAP = { version: 'tree', root: { id: 'root', text: 'Central Topic', children: [], collapsed: false } };

async function sealText(dek: Uint8Array, text: string) {
  return sealBytes(await importAesKey(dek), textToBytes(text));
}

describe('title codec', () => {
  const masterKey = randomBytes(32);

  it.each(['My vault', '', 'Ünïcødé 🧠 notes\nwith a line break', '\ufeffleading BOM'])(
    'seals %j under the title key and reads it back',
    async (text) => {
      const sealed = await encryptTitle(text, masterKey);
      expect(await decryptTitle(sealed, masterKey)).toBe(text);
      // Independently: the envelope opens under HKDF(master, title label).
      const plain = nodeOpen(nodeHkdf(masterKey, 'dusk-fold-title-v1'), base64ToBytes(sealed));
      expect(new TextDecoder('utf-8', { ignoreBOM: true }).decode(plain)).toBe(text);
    },
  );

  it('does not open under another master key, nor under the master key itself', async () => {
    const sealed = await encryptTitle('private', masterKey);
    await expect(decryptTitle(sealed, randomBytes(32))).rejects.toThrow('Decryption failed');
    const underMaster = bytesToBase64(await sealBytes(await importAesKey(masterKey), textToBytes('private')));
    await expect(decryptTitle(underMaster, masterKey)).rejects.toThrow('Decryption failed');
  });
});

describe('tree codec', () => {
  const dek = randomBytes(32);
  const map = {
    version: 'tree',
    root: { id: 'root', text: 'Plan', children: [{ id: 'n1', text: 'Step', children: [], notes: '**x**' }] },
    view_state: { pan_x: 1, pan_y: 2, zoom: 1, focus_mode: false, focus_anchor_id: null, selected_node_id: 'root' },
    image_sizes: { S: 64, M: 128, L: 256 },
    future_field: { kept: true },
  };

  it('seals compact JSON as raw bytes and answers a tree document unchanged, unknown keys included', async () => {
    const sealed = await encryptTree(map as never, dek);
    expect(sealed).toBeInstanceOf(Uint8Array);
    expect(new TextDecoder().decode(nodeOpen(dek, sealed))).toBe(JSON.stringify(map));
    expect(await decryptTree(sealed, dek)).toEqual(map);
    expect(await decryptTreeChecked(sealed, dek)).toEqual({ document: map, fallback: false });
  });

  it.each([
    ['a board', '{"version":"board","cards":[]}'],
    ['no version', '{"root":{"id":"root","text":"x","children":[]}}'],
    ['a numeric version', '{"version":1,"root":{}}'],
    ['an array', '[1,2]'],
    ['a bare number', '42'],
    ['a string', '"tree"'],
  ])('answers the default map, flagged as a fallback, for %s', async (_label, json) => {
    const sealed = await sealText(dek, json);
    expect(await decryptTree(sealed, dek)).toEqual(DEFAULT_MAP);
    expect(await decryptTreeChecked(sealed, dek)).toEqual({ document: DEFAULT_MAP, fallback: true });
  });

  it('gives every fallback its own default map object', async () => {
    const sealed = await sealText(dek, '{}');
    const a = await decryptTree(sealed, dek);
    a.root.children.push({ id: 'x', text: 'y', children: [] });
    expect(await decryptTree(sealed, dek)).toEqual(DEFAULT_MAP);
  });

  it.each([
    ['null', 'null'],
    ['text that is not JSON', 'not json'],
    ['an empty plaintext', ''],
    ['truncated JSON', '{"version":"tree"'],
  ])('fails on %s', async (_label, plaintext) => {
    const failure = await decryptTree(await sealText(dek, plaintext), dek).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(CryptoError);
    expect((failure as CryptoError).code).toBe('not-json');
  });
});

describe('JSON document codec', () => {
  const dek = randomBytes(32);

  it('round-trips any JSON document without looking at it', async () => {
    const board = {
      version: 'board',
      cards: [{ id: 'c', x: 1.5, text: 'é' }],
      connections: [],
      view: {},
      background: null,
    };
    const sealed = await encryptJsonDocument(board, dek);
    expect(new TextDecoder().decode(nodeOpen(dek, sealed))).toBe(JSON.stringify(board));
    expect(await decryptJsonDocument(sealed, dek)).toEqual(board);
    expect(await decryptJsonDocument(await encryptJsonDocument(null, dek), dek)).toBeNull();
  });

  it('fails on a plaintext that is not JSON', async () => {
    await expect(decryptJsonDocument(await sealText(dek, '{oops'), dek)).rejects.toThrow(
      'Decrypted content is not a JSON document',
    );
  });
});
