import { blake2b } from '@noble/hashes/blake2.js';
import type { Argon2Params } from '../argon2Params';
import { BLOCK_BYTES } from './laneMemory';

// The BLAKE2b steps of Argon2id v1.3 around the memory filling: the first
// hash, each lane's first blocks, and the tag.

const VERSION = 0x13;
const TYPE_ID = 2;

function le32(n: number): Uint8Array {
  const out = new Uint8Array(4);
  new DataView(out.buffer).setUint32(0, n >>> 0, true);
  return out;
}

/** H0: the 64-byte hash of the parameters, password and salt. */
export function initialHash(password: Uint8Array, salt: Uint8Array, params: Argon2Params, tagLength: number) {
  const h = blake2b.create({ dkLen: 64 });
  for (const n of [params.p_cost, tagLength, params.m_cost, params.t_cost, VERSION, TYPE_ID]) h.update(le32(n));
  h.update(le32(password.length)).update(password);
  h.update(le32(salt.length)).update(salt);
  h.update(le32(0)).update(le32(0)); // no secret, no associated data
  return h.digest();
}

/** H': BLAKE2b stretched to any length. */
export function hashLong(input: Uint8Array, length: number): Uint8Array {
  const prefixed = new Uint8Array(4 + input.length);
  prefixed.set(le32(length));
  prefixed.set(input, 4);
  if (length <= 64) return blake2b(prefixed, { dkLen: length });
  const out = new Uint8Array(length);
  let v = blake2b(prefixed, { dkLen: 64 });
  let at = 0;
  while (length - at > 64) {
    out.set(v.subarray(0, 32), at);
    at += 32;
    v = length - at > 64 ? blake2b(v, { dkLen: 64 }) : blake2b(v, { dkLen: length - at });
  }
  out.set(v, at);
  return out;
}

/** Blocks 0 and 1 of a lane. */
export function firstBlocks(h0: Uint8Array, lane: number): [Uint8Array, Uint8Array] {
  const seed = new Uint8Array(72);
  seed.set(h0);
  seed.set(le32(lane), 68);
  const b0 = hashLong(seed, BLOCK_BYTES);
  seed.set(le32(1), 64);
  const b1 = hashLong(seed, BLOCK_BYTES);
  seed.fill(0);
  return [b0, b1];
}

/** The tag from each lane's last block. */
export function finalTag(lastBlocks: Uint8Array[], tagLength: number): Uint8Array {
  const c = new Uint8Array(BLOCK_BYTES);
  for (const block of lastBlocks) for (let i = 0; i < BLOCK_BYTES; i += 1) c[i]! ^= block[i]!;
  const tag = hashLong(c, tagLength);
  c.fill(0);
  return tag;
}
