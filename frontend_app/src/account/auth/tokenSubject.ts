/**
 * The `sub` claim of an access token, unverified: it only picks this
 * browser's remembered-device record, and grants nothing.
 */
export function tokenSubject(token: string | null | undefined): string | null {
  if (!token) return null;
  const part = token.split('.')[1];
  if (!part) return null;
  try {
    const text = atob(
      part
        .replace(/-/g, '+')
        .replace(/_/g, '/')
        .padEnd(Math.ceil(part.length / 4) * 4, '='),
    );
    const claims: unknown = JSON.parse(text);
    if (claims && typeof claims === 'object') {
      const sub = (claims as { sub?: unknown }).sub;
      if (typeof sub === 'string' && sub !== '') return sub;
    }
    return null;
  } catch {
    return null;
  }
}
