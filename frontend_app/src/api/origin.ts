// Straight from its module: the desktop barrel would bring the host's commands onto the public map page.
import { isDesktopShell } from '../desktop/isDesktopShell';
import { DEFAULT_API_ORIGIN, hostedWebHosts } from './hostedWebHosts';

export const SERVER_URL_KEY = 'cobaltnest-server-url';

// The local development service; a build that stored it must not keep
// talking to a port that only exists on a developer's machine.
const DEV_API_ORIGINS = new Set(['http://localhost:8090', 'http://127.0.0.1:8090']);

/** Trims, drops one trailing "/" and then a trailing "/api", and maps the development origin to the default. */
export function normalizeOrigin(raw: string, defaultOrigin: string = DEFAULT_API_ORIGIN): string {
  let origin = raw.trim();
  if (origin.endsWith('/')) origin = origin.slice(0, -1);
  if (origin.endsWith('/api')) origin = origin.slice(0, -4);
  if (DEV_API_ORIGINS.has(origin.toLowerCase())) return defaultOrigin;
  return origin;
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored origin, normalised; a stored text that reads differently is written back once. */
export function readStoredOrigin(): string {
  const store = storage();
  if (!store) return '';
  let raw: string | null;
  try {
    raw = store.getItem(SERVER_URL_KEY);
  } catch {
    return '';
  }
  if (raw === null) return '';
  const origin = normalizeOrigin(raw);
  if (origin !== raw) {
    try {
      if (origin === '') store.removeItem(SERVER_URL_KEY);
      else store.setItem(SERVER_URL_KEY, origin);
    } catch {
      // storage refused: the normalised value is still used for this read
    }
  }
  return origin;
}

/** Stores the normalised origin; an empty one removes the setting. */
export function setServerUrl(origin: string): void {
  const store = storage();
  if (!store) return;
  const normalised = normalizeOrigin(origin);
  try {
    if (normalised === '') store.removeItem(SERVER_URL_KEY);
    else store.setItem(SERVER_URL_KEY, normalised);
  } catch {
    // storage refused: nothing to keep
  }
}

export interface OriginContext {
  desktop: boolean;
  /** The page's host name as the browser gives it. */
  hostname: string;
  /** The normalised stored origin, or "". */
  stored: string;
  hostedHosts: readonly string[];
  defaultOrigin: string;
  /** The desktop host's service address, when it gives one. */
  hostOrigin?: string;
}

/** The service origin, or "" when the API is reached on the page's own origin. */
export function chooseServerOrigin(ctx: OriginContext): string {
  // The host's content policy reaches only the service it was started with.
  if (ctx.desktop) return ctx.hostOrigin || ctx.stored || ctx.defaultOrigin;
  if (ctx.hostedHosts.includes(ctx.hostname.toLowerCase())) return ctx.defaultOrigin;
  return '';
}

function hostServiceOrigin(): string {
  if (typeof window === 'undefined') return '';
  const origin = window.__CBN_DESKTOP__?.serviceOrigin;
  return typeof origin === 'string' ? origin : '';
}

function pageHostname(): string {
  try {
    return globalThis.location?.hostname ?? '';
  } catch {
    return '';
  }
}

export function serverOrigin(): string {
  const desktop = isDesktopShell();
  return chooseServerOrigin({
    desktop,
    hostname: pageHostname(),
    stored: desktop ? readStoredOrigin() : '',
    hostedHosts: hostedWebHosts(),
    defaultOrigin: DEFAULT_API_ORIGIN,
    hostOrigin: desktop ? hostServiceOrigin() : '',
  });
}

export function apiBase(): string {
  return `${serverOrigin()}/api`;
}

const ABSOLUTE = /^https?:\/\//i;

export function isAbsoluteAddress(address: string): boolean {
  return ABSOLUTE.test(address);
}

/** The address fetched for an API path; absolute addresses pass unchanged. */
export function resolveApiUrl(path: string): string {
  if (isAbsoluteAddress(path)) return path;
  if (path.startsWith('/api/')) return apiBase() + path.slice(4);
  return apiBase() + (path.startsWith('/') ? path : `/${path}`);
}

/** The address of an API path for links and navigation. */
export function apiUrl(path: string): string {
  if (isAbsoluteAddress(path) || path.startsWith('/api/')) return resolveApiUrl(path);
  return resolveApiUrl(`/api${path.startsWith('/') ? path : `/${path}`}`);
}

function originOf(address: string): string | null {
  try {
    return new URL(address).origin;
  } catch {
    return null;
  }
}

/**
 * True when an address resolved by resolveApiUrl goes to the service itself.
 * Only those requests carry the session's token: an absolute address of any
 * other origin (an object store, a third party) must never see it.
 */
export function isApiAddress(resolved: string): boolean {
  if (!isAbsoluteAddress(resolved)) return true;
  const apiOrigin = serverOrigin() || (globalThis.location?.origin ?? '');
  const target = originOf(resolved);
  const own = originOf(apiOrigin);
  return target !== null && own !== null && target === own;
}
