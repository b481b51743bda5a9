import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DesktopBridge } from '../desktop';
import { isDesktopShell, isInstalledApp } from './platform';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__CBN_DESKTOP__;
  delete (navigator as Navigator & { standalone?: boolean }).standalone;
});

describe('platform', () => {
  it('isDesktopShell follows the page-bridge object', () => {
    expect(isDesktopShell()).toBe(false);
    window.__CBN_DESKTOP__ = {} as DesktopBridge;
    expect(isDesktopShell()).toBe(true);
  });

  it.each([
    [false, undefined, false],
    [true, undefined, true],
    [false, true, true],
    [false, false, false],
  ])('isInstalledApp: standalone display %s, navigator flag %s -> %s', (displayStandalone, flag, expected) => {
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: displayStandalone && query === '(display-mode: standalone)',
    }));
    if (flag !== undefined) Object.defineProperty(navigator, 'standalone', { value: flag, configurable: true });
    expect(isInstalledApp()).toBe(expected);
  });

  it.each([
    ['MacIntel', 'Mozilla/5.0 (X11; Linux x86_64)', true],
    ['Linux x86_64', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', true],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', false],
    ['macintel', '', true],
  ])('isMacPlatform for platform %s and agent %s -> %s', async (platform, agent, expected) => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue(platform);
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    vi.resetModules();
    const { isMacPlatform } = await import('./platform');
    expect(isMacPlatform).toBe(expected);
  });
});
