/** Text made safe inside a double-quoted HTML attribute. */
export function escapeAttribute(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;');
}

/** The one-line iframe that embeds a published map. */
export function embedSnippet(src: string): string {
  return (
    `<iframe src="${escapeAttribute(src)}" width="800" height="600" style="border:0" loading="lazy" ` +
    `allowfullscreen></iframe>`
  );
}

/** The embeddable page of a publication on this origin; the id is one encoded path segment. */
export function embedAddress(origin: string, publishId: string): string {
  return `${origin}/embed/${encodeURIComponent(publishId)}`;
}

export function pageAddress(origin: string, publishId: string): string {
  return `${origin}/p/${encodeURIComponent(publishId)}`;
}
