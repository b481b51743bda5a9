// What a failure says to the user: its own words when it has any (an Error's
// message, a thrown text, or the message of a rejection the desktop host
// sends as a plain object), else the caller's sentence for that failure.

export function errorText(error: unknown, fallback: string): string {
  const text =
    error instanceof Error
      ? error.message
      : typeof error === 'string'
        ? error
        : error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string'
          ? (error as { message: string }).message
          : '';
  const trimmed = text.trim();
  return trimmed !== '' ? trimmed : fallback;
}
