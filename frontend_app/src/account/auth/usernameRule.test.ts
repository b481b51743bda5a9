import { describe, expect, it } from 'vitest';
import { USERNAME_MESSAGES } from './messages';
import { usernameError } from './usernameRule';

describe('usernameError', () => {
  it.each([
    ['', USERNAME_MESSAGES.required],
    ['ab', USERNAME_MESSAGES.tooShort],
    // Length is checked before the characters.
    ['a b', USERNAME_MESSAGES.characters],
    ['ada lovelace', USERNAME_MESSAGES.characters],
    ['ada@home', USERNAME_MESSAGES.characters],
    ['adä', USERNAME_MESSAGES.characters],
    ['a/b', USERNAME_MESSAGES.characters],
    ['Ada.Love_lace-42', null],
    ['abc', null],
    // The service's limit, counted as it counts: in UTF-8 bytes, before the characters.
    ['a'.repeat(64), null],
    ['a'.repeat(65), USERNAME_MESSAGES.tooLong],
    ['ä'.repeat(33), USERNAME_MESSAGES.tooLong],
  ])('%j gives %j', (name, expected) => {
    expect(usernameError(name)).toBe(expected);
  });
});
