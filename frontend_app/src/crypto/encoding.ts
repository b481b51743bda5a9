import { CryptoError } from './cryptoError';

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

// Character code -> 6-bit value; -1 for anything outside the alphabet.
const DECODE_TABLE = (() => {
  const table = new Int16Array(256).fill(-1);
  for (let i = 0; i < ALPHABET.length; i++) table[ALPHABET.charCodeAt(i)] = i;
  return table;
})();

/** Standard Base64 with "=" padding, no line breaks. */
export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  let chunk = '';
  const full = bytes.length - (bytes.length % 3);
  for (let i = 0; i < full; i += 3) {
    const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    chunk += ALPHABET[n >>> 18]! + ALPHABET[(n >>> 12) & 63]! + ALPHABET[(n >>> 6) & 63]! + ALPHABET[n & 63]!;
    if (chunk.length >= 8192) {
      parts.push(chunk);
      chunk = '';
    }
  }
  const rest = bytes.length - full;
  if (rest === 1) {
    const n = bytes[full]! << 16;
    chunk += ALPHABET[n >>> 18]! + ALPHABET[(n >>> 12) & 63]! + '==';
  } else if (rest === 2) {
    const n = (bytes[full]! << 16) | (bytes[full + 1]! << 8);
    chunk += ALPHABET[n >>> 18]! + ALPHABET[(n >>> 12) & 63]! + ALPHABET[(n >>> 6) & 63]! + '=';
  }
  parts.push(chunk);
  return parts.join('');
}

function isAsciiWhitespace(code: number): boolean {
  // TAB, LF, FF, CR, SPACE: the HTML standard's ASCII whitespace.
  return code === 0x09 || code === 0x0a || code === 0x0c || code === 0x0d || code === 0x20;
}

/**
 * The forgiving Base64 decode of the HTML standard (what atob does):
 * ASCII whitespace is ignored, padding may be missing, anything else outside
 * the alphabet fails.
 */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const codes = new Uint16Array(text.length);
  let length = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (!isAsciiWhitespace(c)) codes[length++] = c;
  }
  if (length % 4 === 0 && length > 0 && codes[length - 1] === 0x3d) {
    length--;
    if (codes[length - 1] === 0x3d) length--;
  }
  if (length % 4 === 1) throw new CryptoError('invalid-base64');

  const out = new Uint8Array(Math.floor((length * 3) / 4));
  let buffer = 0;
  let bits = 0;
  let o = 0;
  for (let i = 0; i < length; i++) {
    const c = codes[i]!;
    const v = c < 256 ? DECODE_TABLE[c]! : -1;
    if (v < 0) throw new CryptoError('invalid-base64');
    buffer = ((buffer << 6) | v) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = (buffer >>> bits) & 0xff;
    }
  }
  return out;
}

/** Lower-case hex, two digits a byte, no separator. */
export function bytesToHex(bytes: Uint8Array): string {
  let out = '';
  for (const b of bytes) out += b.toString(16).padStart(2, '0');
  return out;
}

const encoder = new TextEncoder();
// ignoreBOM keeps a leading U+FEFF: a title must come back exactly as sealed.
const decoder = new TextDecoder('utf-8', { fatal: false, ignoreBOM: true });

/**
 * UTF-8 bytes of a text. Written in place into a buffer of one byte a
 * character first, which holds a text of ASCII whole: Chromium fills a
 * given buffer about twice as fast as it makes one (a large map's document
 * is megabytes). What is left after that has room at three bytes a unit.
 */
export function textToBytes(text: string): Uint8Array<ArrayBuffer> {
  const first = new Uint8Array(text.length);
  const done = encoder.encodeInto(text, first);
  if (done.read === text.length) return done.written === first.length ? first : first.slice(0, done.written);
  const out = new Uint8Array(done.written + (text.length - done.read) * 3);
  out.set(first.subarray(0, done.written));
  const rest = encoder.encodeInto(text.slice(done.read), out.subarray(done.written));
  return out.slice(0, done.written + rest.written);
}

/** UTF-8 decode; invalid sequences become U+FFFD. */
export function bytesToText(bytes: Uint8Array): string {
  return decoder.decode(bytes);
}

/** Compact JSON text (no spaces, no line breaks) as UTF-8 bytes. */
export function jsonToBytes(value: unknown): Uint8Array<ArrayBuffer> {
  const text = JSON.stringify(value);
  if (typeof text !== 'string') throw new CryptoError('invalid-input');
  return textToBytes(text);
}

/** The arrays joined in order. */
export function concatBytes(...arrays: Uint8Array[]): Uint8Array<ArrayBuffer> {
  let total = 0;
  for (const a of arrays) total += a.length;
  const out = new Uint8Array(total);
  let offset = 0;
  for (const a of arrays) {
    out.set(a, offset);
    offset += a.length;
  }
  return out;
}

/** A view whose backing store is a plain ArrayBuffer, as Web Crypto's types want. */
export function asArrayBufferView(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  return bytes.buffer instanceof ArrayBuffer ? (bytes as Uint8Array<ArrayBuffer>) : new Uint8Array(bytes);
}
