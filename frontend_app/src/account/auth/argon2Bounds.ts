import { DEFAULT_ARGON2_PARAMS, type Argon2Params } from '../../crypto';
import { PEER_CHECK_MESSAGES } from './messages';

/**
 * Costs the service may ask for at sign-in and unlock. Every account is made
 * with the defaults, so anything cheaper would only weaken the password's
 * protection, and anything far dearer only serves to exhaust the tab.
 */
export const ARGON2_BOUNDS = {
  m_cost: { min: DEFAULT_ARGON2_PARAMS.m_cost, max: 4 * DEFAULT_ARGON2_PARAMS.m_cost },
  t_cost: { min: DEFAULT_ARGON2_PARAMS.t_cost, max: 4 * DEFAULT_ARGON2_PARAMS.t_cost },
  p_cost: { min: 1, max: 4 * DEFAULT_ARGON2_PARAMS.p_cost },
} as const;

export class PeerCheckError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PeerCheckError';
  }
}

/**
 * The parameters of a salt answer or key bundle, checked. Missing parameters
 * mean the account defaults; anything out of bounds stops the sign-in.
 */
export function servedArgon2Params(served: Partial<Argon2Params> | null | undefined): Argon2Params {
  if (served == null) return { ...DEFAULT_ARGON2_PARAMS };
  const params = { m_cost: served.m_cost, t_cost: served.t_cost, p_cost: served.p_cost };
  for (const field of ['m_cost', 't_cost', 'p_cost'] as const) {
    const value = params[field];
    const { min, max } = ARGON2_BOUNDS[field];
    if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max) {
      throw new PeerCheckError(PEER_CHECK_MESSAGES.argon2Params);
    }
  }
  return params as Argon2Params;
}
