import { REGISTER_MESSAGES } from './messages';

/** The message of a thrown error object, else the caller's fallback. */
export function errorMessage(err: unknown, fallback: string): string {
  if (err instanceof Error && err.message.trim() !== '') return err.message;
  return fallback;
}

/** A failed registration's message, with the captcha service's answers put in plain words. */
export function registrationErrorMessage(err: unknown): string {
  const message = errorMessage(err, REGISTER_MESSAGES.failed);
  const lower = message.toLowerCase();
  if (lower.includes('verification token is required')) return REGISTER_MESSAGES.verificationRequired;
  if (lower.includes('verification failed')) return REGISTER_MESSAGES.verificationExpired;
  return message;
}
