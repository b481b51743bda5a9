/** Paths that start the public map page alone, without the application. */
export const PUBLIC_PAGE_PATH = /^\/(p|embed)\/[^/?#]+\/?$/;

export function isPublicPagePath(path: string): boolean {
  return PUBLIC_PAGE_PATH.test(path);
}
