/**
 * Percent-encodes one path parameter as a single segment. Empty, "." and ".."
 * are refused: encoding leaves them as they are, and the URL parser would
 * then resolve them into a different endpoint.
 */
export function pathSegment(value: string, what = 'id'): string {
  if (typeof value !== 'string' || value === '' || value === '.' || value === '..') {
    throw new Error(`Invalid ${what}`);
  }
  return encodeURIComponent(value);
}

export function queryValue(value: string | number | boolean): string {
  return encodeURIComponent(String(value));
}
