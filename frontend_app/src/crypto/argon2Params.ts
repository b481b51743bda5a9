import { CryptoError } from './cryptoError';

/** Argon2id cost: memory in KiB, passes, lanes; unsigned 32-bit each. */
export interface Argon2Params {
  m_cost: number;
  t_cost: number;
  p_cost: number;
}

/** The account default: 64 MiB, three passes, four lanes. */
export const DEFAULT_ARGON2_PARAMS: Readonly<Argon2Params> = Object.freeze({
  m_cost: 65536,
  t_cost: 3,
  p_cost: 4,
});

export const MIN_SALT_BYTES = 8;
export const MASTER_KEY_BYTES = 32;

const MAX_U32 = 0xffffffff;
// RFC 9106 caps lanes at 2^24 - 1.
const MAX_LANES = 0xffffff;

function isU32(n: unknown): n is number {
  return typeof n === 'number' && Number.isInteger(n) && n >= 0 && n <= MAX_U32;
}

/** RFC 9106 bounds: at least one pass and one lane, at least 8 KiB per lane. */
export function checkArgon2Params(params: Argon2Params): void {
  const { m_cost, t_cost, p_cost } = params ?? ({} as Argon2Params);
  if (!isU32(m_cost) || !isU32(t_cost) || !isU32(p_cost)) throw new CryptoError('invalid-argon2-params');
  if (t_cost < 1 || p_cost < 1 || p_cost > MAX_LANES || m_cost < 8 * p_cost) {
    throw new CryptoError('invalid-argon2-params');
  }
}

/** Request handed to the computation, in a worker or in this thread. */
export interface Argon2Request {
  password: Uint8Array;
  salt: Uint8Array;
  params: Argon2Params;
}
