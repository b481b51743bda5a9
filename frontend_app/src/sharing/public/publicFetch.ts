// The public page's two reads: the publication, then its payload. No token.
import { serverOrigin } from '../../api/origin';
import { fetchErrorMessage } from './messages';

export interface PublicPublication {
  id: string;
  download_url: string;
  published_at?: string | null;
  attachments?: Array<{ id: string; name: string; size_bytes: number; download_url: string }>;
  branding?: { mode: 'cobaltnest' | 'none' | 'custom'; tagline?: string | null; logo_url?: string | null };
  show_branding?: boolean;
}

export class PublicFetchError extends Error {
  readonly status: number;
  constructor(status: number) {
    super(fetchErrorMessage(status));
    this.name = 'PublicFetchError';
    this.status = status;
  }
}

/** The service origin, or this page's own when the app talks to its own origin. */
export function publicOrigin(): string {
  return serverOrigin() || window.location.origin;
}

/** Addresses from the service: absolute ones as they are, paths on the service origin. */
export function absoluteAddress(address: string): string {
  return /^http/i.test(address) ? address : publicOrigin() + address;
}

async function fetchOk(address: string): Promise<Response> {
  const res = await fetch(address, { credentials: 'omit' });
  if (!res.ok) throw new PublicFetchError(res.status);
  return res;
}

export async function fetchPublication(publishId: string): Promise<PublicPublication> {
  const res = await fetchOk(`${publicOrigin()}/publish/${encodeURIComponent(publishId)}`);
  return (await res.json()) as PublicPublication;
}

export async function fetchPayload(publication: PublicPublication): Promise<unknown> {
  const res = await fetchOk(absoluteAddress(publication.download_url));
  return (await res.json()) as unknown;
}

export type Branding = { mode: 'cobaltnest' | 'none' | 'custom'; tagline: string | null; logoUrl: string | null };

export function brandingOf(p: PublicPublication): Branding {
  if (!p.branding) return { mode: p.show_branding === false ? 'none' : 'cobaltnest', tagline: null, logoUrl: null };
  const mode = p.branding.mode === 'none' || p.branding.mode === 'custom' ? p.branding.mode : 'cobaltnest';
  return {
    mode,
    tagline: p.branding.tagline || null,
    logoUrl: p.branding.logo_url ? absoluteAddress(p.branding.logo_url) : null,
  };
}
