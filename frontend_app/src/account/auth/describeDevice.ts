const BROWSERS: readonly [string, string][] = [
  ['Edg/', 'Edge'],
  ['Chrome/', 'Chrome'],
  ['Safari/', 'Safari'],
  ['Firefox/', 'Firefox'],
];

const SYSTEMS: readonly [readonly string[], string][] = [
  [['Windows'], 'Windows'],
  [['Mac OS X'], 'macOS'],
  [['Android'], 'Android'],
  [['iPhone', 'iPad'], 'iOS'],
  [['Linux'], 'Linux'],
];

/** A label such as "Chrome on Windows" for this browser's remembered-device entry. */
export function describeDevice(
  userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent,
): string {
  const browser = BROWSERS.find(([needle]) => userAgent.includes(needle))?.[1] ?? 'Browser';
  const system = SYSTEMS.find(([needles]) => needles.some((needle) => userAgent.includes(needle)))?.[1];
  return system ? `${browser} on ${system}` : browser;
}
