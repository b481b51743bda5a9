// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { CryptoError } from './cryptoError';
import {
  base64ToBytes,
  bytesToBase64,
  bytesToHex,
  bytesToText,
  concatBytes,
  jsonToBytes,
  textToBytes,
} from './encoding';
import { randomBytes } from './randomBytes';

const ascii = (s: string) => new Uint8Array(Buffer.from(s, 'latin1'));

describe('Base64', () => {
  it.each([
    ['', ''],
    ['f', 'Zg=='],
    ['fo', 'Zm8='],
    ['foo', 'Zm9v'],
    ['foob', 'Zm9vYg=='],
    ['fooba', 'Zm9vYmE='],
    ['foobar', 'Zm9vYmFy'],
  ])('encodes and decodes the RFC 4648 vector %j', (plain, encoded) => {
    expect(bytesToBase64(ascii(plain))).toBe(encoded);
    expect(base64ToBytes(encoded)).toEqual(ascii(plain));
  });

  it('agrees with Node for every length and byte value, across its chunk boundary', () => {
    for (const n of [1, 2, 3, 255, 256, 6143, 6144, 6145, 70_000]) {
      const bytes = randomBytes(n);
      const ours = bytesToBase64(bytes);
      expect(ours).toBe(Buffer.from(bytes).toString('base64'));
      expect(base64ToBytes(ours)).toEqual(bytes);
    }
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(bytesToBase64(all)).toBe(Buffer.from(all).toString('base64'));
  });

  it.each([
    ['whitespace inside', 'Zm9v\nYmFy', 'foobar'],
    ['every ASCII whitespace kind', ' Zm\t9v\rYm\fFy \n', 'foobar'],
    ['missing padding (two)', 'Zm9vYg', 'foob'],
    ['missing padding (one)', 'Zm9vYmE', 'fooba'],
    ['whitespace around padding', 'Zm9vYg =\n=', 'foob'],
  ])('forgiving decode: %s', (_label, text, plain) => {
    expect(base64ToBytes(text)).toEqual(ascii(plain));
  });

  it.each([
    ['an asterisk', 'Zm9v*mFy'],
    ['padding in the middle', 'Zg==Zm9v'],
    ['too much padding', 'Zg==='],
    ['partial padding', 'Zm9vYg='],
    ['a lone trailing character', 'Zm9vY'],
    ['URL-safe alphabet', 'Zm9v-_'],
    ['a non-ASCII character', 'Zm9vé'],
    ['a non-breaking space', 'Zm9v\u00a0YmFy'],
  ])('fails on %s', (_label, text) => {
    expect(() => base64ToBytes(text)).toThrow(CryptoError);
  });
});

describe('hex, text and JSON', () => {
  it('writes lower-case hex, two digits a byte', () => {
    expect(bytesToHex(Uint8Array.of(0, 1, 0x0f, 0xab, 0xff))).toBe('00010fabff');
    expect(bytesToHex(new Uint8Array(0))).toBe('');
  });

  it('round-trips text as UTF-8, keeping a leading byte-order mark', () => {
    const text = '\ufeffVault – Ärger 🗝️';
    expect(bytesToText(textToBytes(text))).toBe(text);
    expect(textToBytes('é')).toEqual(Uint8Array.of(0xc3, 0xa9));
  });

  it.each([
    ['nothing', ''],
    ['ASCII only', '{"text":"plain"}'],
    ['a two-byte character at the very end', 'abc é'],
    ['one at the very start', 'éabc'],
    ['three-byte characters', 'Vault – 日本語のノート'],
    ['a character beyond the first plane', 'key 🗝️ and more'],
    ['lone surrogates', 'a\ud800b\udc00'],
    ['many characters of every width', 'aé日🗝'.repeat(1000)],
  ])('writes %s exactly as UTF-8 bytes', (_label, text) => {
    expect(textToBytes(text)).toEqual(new TextEncoder().encode(text));
  });

  it('replaces invalid UTF-8 with U+FFFD instead of failing', () => {
    expect(bytesToText(Uint8Array.of(0x61, 0xff, 0x62, 0xc3))).toBe('a\ufffdb\ufffd');
  });

  it('writes compact JSON', () => {
    expect(bytesToText(jsonToBytes({ a: [1, { b: 'x y' }], c: null }))).toBe('{"a":[1,{"b":"x y"}],"c":null}');
    expect(() => jsonToBytes(undefined)).toThrow(CryptoError);
  });

  it('joins arrays in order', () => {
    expect(concatBytes(Uint8Array.of(1), new Uint8Array(0), Uint8Array.of(2, 3))).toEqual(Uint8Array.of(1, 2, 3));
  });
});
