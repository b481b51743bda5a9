// Opening an address outside the app. In a browser it is a new tab without
// opener or referrer; inside the desktop host the same call reaches the web
// view as a new-window request, which the host hands to the user's browser
// for http, https and mailto and drops for everything else.
import { isBlockedLink } from './linkPolicy';

/** The only protocols an outside link may open with, after the address is parsed. */
const OPENABLE_PROTOCOLS: ReadonlySet<string> = new Set(['http:', 'https:', 'mailto:']);

export type WindowOpener = (url: string, target: string, features: string) => unknown;

/**
 * The parsed address to open, or null. Parsing with the URL parser judges
 * the address as the browser will, so encodings and spaces that a text test
 * could miss ("java&#x09;script:", " javascript:") never slip through.
 */
export function externalLinkTarget(url: string): string | null {
  if (typeof url !== 'string' || isBlockedLink(url)) return null;
  let parsed: URL;
  try {
    parsed = new URL(url.trim());
  } catch {
    return null;
  }
  return OPENABLE_PROTOCOLS.has(parsed.protocol) ? parsed.href : null;
}

/** Opens an http, https or mailto address in a new browsing context; anything else does nothing. */
export function openExternalLink(url: string, open: WindowOpener = (...args) => window.open(...args)): boolean {
  const target = externalLinkTarget(url);
  if (!target) return false;
  try {
    open(target, '_blank', 'noopener,noreferrer');
  } catch {
    // A refused pop-up is not the user's error to see.
  }
  return true;
}

export const ATTACHMENT_SCHEME = 'attachment://';

/** The id of an "attachment://<id>" address, or null. */
export function attachmentIdOf(href: string): string | null {
  if (!href.toLowerCase().startsWith(ATTACHMENT_SCHEME)) return null;
  const id = href.slice(ATTACHMENT_SCHEME.length).split(/[/?#]/)[0] ?? '';
  return id === '' ? null : id;
}

export interface RenderedLinkClick {
  target: EventTarget | null;
  preventDefault(): void;
  stopPropagation(): void;
}

/**
 * A click inside rendered note HTML: a link never navigates the app. A file
 * reference goes to `openAttachment` (the app opens or saves the file); any
 * other address goes through `openExternalLink`.
 */
export function handleRenderedLinkClick(
  event: RenderedLinkClick,
  openAttachment?: (attachmentId: string) => void,
  open?: WindowOpener,
): void {
  const element = event.target;
  if (!element || typeof Element === 'undefined' || !(element instanceof Element)) return;
  const anchor = element.closest('a[href]');
  if (!anchor) return;
  event.preventDefault();
  event.stopPropagation();
  // The written address, not the resolved one: "attachment://" has no meaning to the URL resolver.
  const written = anchor.getAttribute('href') ?? '';
  const fileId = attachmentIdOf(written);
  if (fileId !== null) {
    openAttachment?.(fileId);
    return;
  }
  const resolved = anchor instanceof HTMLAnchorElement ? anchor.href : written;
  openExternalLink(resolved, open);
}
