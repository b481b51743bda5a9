import { USERNAME_MESSAGES } from './messages';

export const USERNAME_PATTERN = /^[A-Za-z0-9._-]+$/;

/** The service refuses longer names (it counts UTF-8 bytes). */
export const MAX_USERNAME_BYTES = 64;

/** The first failing check of a user name (already trimmed), or null when it passes. */
export function usernameError(trimmed: string): string | null {
  if (trimmed === '') return USERNAME_MESSAGES.required;
  if (trimmed.length < 3) return USERNAME_MESSAGES.tooShort;
  if (new TextEncoder().encode(trimmed).length > MAX_USERNAME_BYTES) return USERNAME_MESSAGES.tooLong;
  if (!USERNAME_PATTERN.test(trimmed)) return USERNAME_MESSAGES.characters;
  return null;
}
