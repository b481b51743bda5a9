export const DEFAULT_TARGET = '/vaults';

/**
 * Where to go after signing in: the `next` parameter when it is a path inside
 * this app, else the lobby. Browsers read "\" as "/" and drop tabs and line
 * breaks from addresses, so "/\evil.example" or "/<tab>/evil.example" would
 * turn into "//evil.example" on the way; both are refused.
 */
export function resolveTarget(next: string | null | undefined): string {
  const trimmed = (next ?? '').trim();
  if (trimmed === '' || !trimmed.startsWith('/') || trimmed.startsWith('//')) return DEFAULT_TARGET;
  // eslint-disable-next-line no-control-regex
  if (/[\\\u0000-\u001f\u007f]/.test(trimmed)) return DEFAULT_TARGET;
  return trimmed;
}
