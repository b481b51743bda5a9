import { describe, expect, it } from 'vitest';
import { ApiError } from '../../api';
import { errorMessage, registrationErrorMessage } from './errorMessage';
import { REGISTER_MESSAGES } from './messages';

describe('registrationErrorMessage', () => {
  it.each<[string, unknown, string]>([
    ['the service message as sent', new ApiError(409, 'Username already taken'), 'Username already taken'],
    ['a thrown text is no error object', 'boom', REGISTER_MESSAGES.failed],
    ['nothing thrown at all', undefined, REGISTER_MESSAGES.failed],
    [
      'missing captcha answer, any case',
      new ApiError(400, 'Verification Token Is Required'),
      REGISTER_MESSAGES.verificationRequired,
    ],
    [
      'rejected captcha answer',
      new ApiError(403, 'Bot verification failed: timeout-or-duplicate'),
      REGISTER_MESSAGES.verificationExpired,
    ],
    ['a key operation failure keeps its own text', new Error('Key derivation failed'), 'Key derivation failed'],
  ])('%s', (_name, thrown, expected) => {
    expect(registrationErrorMessage(thrown)).toBe(expected);
  });

  it('errorMessage falls back for an error without text', () => {
    expect(errorMessage(new Error(''), 'Login failed')).toBe('Login failed');
    expect(errorMessage(new ApiError(401, 'Invalid username or password'), 'Login failed')).toBe(
      'Invalid username or password',
    );
  });
});
