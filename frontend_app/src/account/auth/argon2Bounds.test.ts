import { describe, expect, it } from 'vitest';
import { DEFAULT_ARGON2_PARAMS } from '../../crypto';
import { PeerCheckError, servedArgon2Params } from './argon2Bounds';
import { PEER_CHECK_MESSAGES } from './messages';

const d = DEFAULT_ARGON2_PARAMS;

describe('servedArgon2Params', () => {
  it.each([
    ['the defaults', { ...d }],
    ['more memory, within reach of a tab', { ...d, m_cost: 262144 }],
    ['more passes', { ...d, t_cost: 12 }],
    ['one lane', { ...d, p_cost: 1 }],
  ])('accepts %s', (_name, params) => {
    expect(servedArgon2Params(params)).toEqual(params);
  });

  it('reads missing parameters as the account defaults', () => {
    expect(servedArgon2Params(undefined)).toEqual(d);
    expect(servedArgon2Params(null)).toEqual(d);
  });

  it.each([
    ['less memory than any account has', { ...d, m_cost: 65535 }],
    ['a token memory cost', { ...d, m_cost: 8 }],
    ['fewer passes', { ...d, t_cost: 2 }],
    ['no lanes', { ...d, p_cost: 0 }],
    ['memory that would exhaust the tab', { ...d, m_cost: 4 * 1024 * 1024 }],
    ['an endless number of passes', { ...d, t_cost: 10_000 }],
    ['too many lanes', { ...d, p_cost: 64 }],
    ['a fractional cost', { ...d, t_cost: 3.5 }],
    ['a cost given as text', { ...d, m_cost: '65536' as unknown as number }],
    ['a missing field', { m_cost: d.m_cost, t_cost: d.t_cost } as typeof d],
  ])('refuses %s', (_name, params) => {
    expect(() => servedArgon2Params(params)).toThrow(new PeerCheckError(PEER_CHECK_MESSAGES.argon2Params));
  });
});
