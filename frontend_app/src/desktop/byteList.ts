/**
 * A vault's content crosses the command table as a JSON array of numbers
 * 0..255 in both directions. At 20 MiB that is 20 million numbers: as
 * values (Array.from, JSON.stringify, JSON.parse) it costs the page about
 * 50 ms per MiB, so both directions go between bytes and JSON text directly.
 */
import { CommandError } from './commandError';

const COMMA = 0x2c;
const ZERO = 0x30;
const OPEN = 0x5b; // [
const CLOSE = 0x5d; // ]
const BRACE = 0x7d; // }

// "0," .. "255," as little-endian words, and how many characters each has.
const WORDS = new Uint32Array(256);
const LENGTHS = new Uint8Array(256);
for (let b = 0; b < 256; b++) {
  const text = `${b},`;
  LENGTHS[b] = text.length;
  for (let k = 0; k < text.length; k++) WORDS[b]! |= text.charCodeAt(k) << (8 * k);
}

/**
 * The JSON text of `args` plus `bytes` as an array of numbers under `key`,
 * written straight into bytes, one word per byte. The host reads the same
 * JSON as JSON.stringify would write.
 */
export function jsonWithByteArray(args: Record<string, unknown>, key: string, bytes: Uint8Array): Uint8Array {
  const head = JSON.stringify(args);
  const open = new TextEncoder().encode(`${head.slice(0, -1)}${head === '{}' ? '' : ','}${JSON.stringify(key)}:[`);
  // At most three digits and a comma per byte; each word is written whole,
  // so the last one may reach four characters past its number.
  const out = new Uint8Array(open.length + bytes.length * 4 + 2);
  out.set(open);
  const view = new DataView(out.buffer);
  let at = open.length;
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i]!;
    view.setUint32(at, WORDS[b]!, true);
    at += LENGTHS[b]!;
  }
  if (bytes.length > 0) at--; // no comma after the last
  out[at++] = CLOSE;
  out[at++] = BRACE;
  return out.subarray(0, at);
}

const notBytes = () => new CommandError('Invalid: expected a byte array');

/** Byte arrays cross the command table as JSON arrays of numbers 0 to 255. */
export function bytesToNumbers(bytes: Uint8Array): number[] {
  return Array.from(bytes);
}

export function numbersToBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (!Array.isArray(value)) throw notBytes();
  const out = new Uint8Array(value.length);
  for (let i = 0; i < value.length; i++) {
    const n = value[i];
    if (typeof n !== 'number' || !Number.isInteger(n) || n < 0 || n > 255) throw notBytes();
    out[i] = n;
  }
  return out;
}

/**
 * The bytes of a byte list given as JSON text (UTF-8), as the host writes it:
 * plain integers, no spaces, no leading zeros. Null for anything else.
 */
function readPlainByteList(text: Uint8Array): Uint8Array | null {
  const end = text.length;
  if (end < 2 || text[0] !== OPEN || text[end - 1] !== CLOSE) return null;
  if (end === 2) return new Uint8Array(0);
  // Each number takes at least two characters with its separator. The
  // closing bracket stops every run of digits, so no read passes the end.
  const out = new Uint8Array(end >> 1);
  let k = 0;
  let i = 1;
  for (;;) {
    let value = text[i]! - ZERO;
    if (value >>> 0 > 9) return null;
    let c = text[++i]!;
    if ((c - ZERO) >>> 0 <= 9) {
      if (value === 0) return null;
      value = value * 10 + c - ZERO;
      c = text[++i]!;
      if ((c - ZERO) >>> 0 <= 9) {
        value = value * 10 + c - ZERO;
        if (value > 255) return null;
        c = text[++i]!;
      }
    }
    out[k++] = value;
    i++;
    if (c === COMMA) continue;
    if (c === CLOSE && i === end) return out.subarray(0, k);
    return null;
  }
}

/**
 * The bytes of a byte list given as JSON text (UTF-8), read without one value
 * per byte. Text in another form than the host writes (spaces, `1.0`) is
 * read by JSON.parse instead, so every text gives the bytes or the error it
 * gave as values.
 */
export function byteListFromJson(text: Uint8Array): Uint8Array {
  const plain = readPlainByteList(text);
  if (plain) return plain;
  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder().decode(text));
  } catch {
    throw notBytes();
  }
  return numbersToBytes(value);
}
