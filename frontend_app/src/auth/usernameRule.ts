import { USERNAME_MESSAGES } from './messages';

const ALLOWED = /^[A-Za-z0-9._-]+$/;

/** The first failing check of a user name (already trimmed), or null when it passes. */
export function usernameError(trimmed: string): string | null {
  if (trimmed === '') return USERNAME_MESSAGES.required;
  if (trimmed.length < 3) return USERNAME_MESSAGES.tooShort;
  if (!ALLOWED.test(trimmed)) return USERNAME_MESSAGES.characters;
  return null;
}
