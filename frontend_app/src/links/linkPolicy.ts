// Link policy for addresses that come from documents: a node's web links,
// links in notes and in imported maps. Script-running and local schemes
// never open. The one home of these rules: every folder that judges or opens
// an address imports them from here.

/** The desktop host serves the app's own files under this scheme; a link must never reach it. */
export const DESKTOP_APP_SCHEME = 'cbn';

export const BLOCKED_LINK_SCHEMES: readonly string[] = Object.freeze([
  'javascript',
  'vbscript',
  'data',
  'file',
  'blob',
  'about',
  'asset',
  'ipc',
  DESKTOP_APP_SCHEME,
]);

// eslint-disable-next-line no-control-regex -- control characters are what it finds
const CONTROL_CHARS = /[\u0000-\u001f\u007f]/g;
const SCHEME = /^([a-z][a-z0-9+.-]*):/i;
// "host:8080/path" is a host and a port, not a scheme.
const PORT_AFTER_COLON = /^\d+(?:[/?#]|$)/;

/** The lower-case scheme of a link, or null when it has none. */
export function linkScheme(text: string): string | null {
  const trimmed = text.trim();
  const m = SCHEME.exec(trimmed);
  if (!m) return null;
  if (PORT_AFTER_COLON.test(trimmed.slice(m[0].length))) return null;
  return (m[1] as string).toLowerCase();
}

function stripControls(text: string): string {
  return text.replace(CONTROL_CHARS, '').trim();
}

/** The address to open for a typed link, or null when it must not open. */
export function normalizeWebLink(text: string | null | undefined): string | null {
  const clean = stripControls(text ?? '');
  if (clean === '') return null;
  const scheme = linkScheme(clean);
  if (scheme === null) return `https://${clean}`;
  return BLOCKED_LINK_SCHEMES.includes(scheme) ? null : clean;
}

/**
 * Browsers drop tabs and line feeds inside an address, so "java\tscript:" is
 * judged with control characters removed, as it would be run.
 */
export function isBlockedLink(url: string): boolean {
  const scheme = linkScheme(stripControls(url));
  return scheme !== null && BLOCKED_LINK_SCHEMES.includes(scheme);
}

/** The schemes a rendered note may point at, besides the app's own picture addresses. */
const NOTE_URI = /^(?:https?:|mailto:|tel:|attachment:)/i;

/**
 * Whether an address may stay on a rendered note's link or picture: the web,
 * mail, telephone, the note's file references, and picture addresses this
 * page made itself ("blob:" of its own origin). Relative and every other
 * address is dropped, so nothing in a note can reach the app's own routes
 * or run a script.
 */
export function isAllowedNoteUri(uri: string, ownOrigin: string): boolean {
  const clean = stripControls(uri);
  if (NOTE_URI.test(clean)) return true;
  return ownOrigin !== '' && ownOrigin !== 'null' && clean.startsWith(`blob:${ownOrigin}/`);
}
