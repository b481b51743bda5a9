import { describe, expect, it } from 'vitest';
import { CAPTCHA_MESSAGES, REGISTER_MESSAGES, USERNAME_MESSAGES } from './messages';
import { registrationError, type RegistrationForm } from './registrationChecks';

const valid: RegistrationForm = {
  username: 'ada',
  password: 'twelve-chars',
  confirm: 'twelve-chars',
  termsAccepted: true,
  captcha: { active: false, state: 'idle', answer: '' },
};

function form(change: Partial<RegistrationForm>): RegistrationForm {
  return { ...valid, ...change };
}

describe('registrationError', () => {
  it.each<[string, RegistrationForm, string | null]>([
    ['a valid form of exactly 12 characters', valid, null],
    ['a name of two letters with blanks around', form({ username: '  ab  ' }), USERNAME_MESSAGES.tooShort],
    ['the name before the passwords', form({ username: 'a b', password: '' }), USERNAME_MESSAGES.characters],
    ['an empty confirmation', form({ confirm: '' }), REGISTER_MESSAGES.passwordsRequired],
    [
      'a blank-only password counts as empty',
      form({ password: '   ', confirm: '   ' }),
      REGISTER_MESSAGES.passwordsRequired,
    ],
    [
      'two short passwords that differ: the mismatch first',
      form({ password: 'short1', confirm: 'short2' }),
      REGISTER_MESSAGES.mismatch,
    ],
    ['11 characters', form({ password: 'eleven-char', confirm: 'eleven-char' }), REGISTER_MESSAGES.tooShort],
    ['passwords are compared exactly as typed', form({ confirm: 'twelve-chars ' }), REGISTER_MESSAGES.mismatch],
    ['terms not accepted after the passwords pass', form({ termsAccepted: false }), REGISTER_MESSAGES.termsRequired],
    [
      'short password before the terms',
      form({ password: 'x'.repeat(5), confirm: 'x'.repeat(5), termsAccepted: false }),
      REGISTER_MESSAGES.tooShort,
    ],
    ['inactive captcha never blocks', form({ captcha: { active: false, state: 'error', answer: '' } }), null],
    [
      'captcha still loading',
      form({ captcha: { active: true, state: 'loading', answer: '' } }),
      CAPTCHA_MESSAGES.stillLoading,
    ],
    ['captcha blocked', form({ captcha: { active: true, state: 'error', answer: '' } }), CAPTCHA_MESSAGES.blocked],
    [
      'captcha shown, not answered',
      form({ captcha: { active: true, state: 'ready', answer: '' } }),
      CAPTCHA_MESSAGES.incomplete,
    ],
    ['captcha answered', form({ captcha: { active: true, state: 'verified', answer: 'tok' } }), null],
    [
      'terms before the captcha',
      form({ termsAccepted: false, captcha: { active: true, state: 'loading', answer: '' } }),
      REGISTER_MESSAGES.termsRequired,
    ],
  ])('%s', (_name, input, expected) => {
    expect(registrationError(input)).toBe(expected);
  });
});
