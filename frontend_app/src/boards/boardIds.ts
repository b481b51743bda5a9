// New item and string ids: prefix, a page-lifetime counter shared by every
// kind, and a random part. The random part comes from the platform's strong
// source and is long enough (about 62 bits) that two boards merged by hand
// still do not share ids; every id is also checked against the scene, so an
// id read from a document is never handed out again.

export type IdPrefix = 'card' | 'img' | 'pdf' | 'c';

/** Fills the array with random bytes (crypto.getRandomValues by default). */
export type RandomFill = (bytes: Uint8Array) => Uint8Array;

const ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';
const RANDOM_CHARS = 12;
// 252 = 7 × 36: bytes at or above it are dropped so every digit is equally likely.
const UNBIASED_LIMIT = 252;

let counter = 0;

const platformFill: RandomFill = (bytes) => globalThis.crypto.getRandomValues(bytes);

export function randomIdPart(fill: RandomFill = platformFill): string {
  let out = '';
  while (out.length < RANDOM_CHARS) {
    for (const b of fill(new Uint8Array(RANDOM_CHARS * 2))) {
      if (b >= UNBIASED_LIMIT) continue;
      out += ALPHABET[b % 36];
      if (out.length === RANDOM_CHARS) break;
    }
  }
  return out;
}

/** A fresh id for `prefix` that `taken` does not know. */
export function newBoardId(prefix: IdPrefix, taken: (id: string) => boolean, fill: RandomFill = platformFill): string {
  for (;;) {
    counter += 1;
    const id = `${prefix}-${counter}-${randomIdPart(fill)}`;
    if (!taken(id)) return id;
  }
}
