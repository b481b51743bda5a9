/** The product's public site address (build setting VITE_CBN_PRODUCT_SITE_URL). */
function readSite(): string {
  const raw: unknown = import.meta.env?.VITE_CBN_PRODUCT_SITE_URL;
  const site = typeof raw === 'string' && /^https?:\/\//.test(raw.trim()) ? raw.trim() : 'https://cobaltnest.app';
  return site.replace(/\/+$/, '');
}

export const PRODUCT_SITE_URL = readSite();

export function reportAddress(publicationId: string): string {
  return (
    `${PRODUCT_SITE_URL}/contact/?subject=${encodeURIComponent('Report a published map')}` +
    `&ref=${encodeURIComponent(publicationId)}`
  );
}
