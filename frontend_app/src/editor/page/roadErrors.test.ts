import { describe, expect, it } from 'vitest';
import { ApiError } from '../../api';
import { isUnreachable } from './roadErrors';

describe('a service that cannot be reached', () => {
  it.each([
    ['Chromium', new TypeError('Failed to fetch'), true],
    ['Firefox', new TypeError('NetworkError when attempting to fetch resource.'), true],
    ['WebKit', new TypeError('Load failed'), true],
    ['an answer that refused', new ApiError(503, 'Service unavailable'), false],
    ['a fault of the code', new TypeError("Cannot read properties of undefined (reading 'id')"), false],
    ['a plain text', 'Failed to fetch', false],
  ])('%s', (_name, error, expected) => {
    expect(isUnreachable(error)).toBe(expected);
  });
});
