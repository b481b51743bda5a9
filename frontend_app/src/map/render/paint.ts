// Colours and pictures come from documents other people may have written
// (shares, publications, imports). Only plain colour texts are painted and
// only embedded or locally made pictures are shown, so drawing a map never
// fetches anything from elsewhere.

export function safePictureUrl(url: string | null | undefined): string | null {
  if (typeof url !== 'string') return null;
  const u = url.trim();
  return /^(data:image\/|blob:)/i.test(u) ? u : null;
}

export const CONNECTION_COLOUR = 'var(--mm-connection, #7C3AED)';
