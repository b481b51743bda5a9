import { describe, expect, it } from 'vitest';
import { resolveDensityFlags } from './densityFlags';
import { resolveKeyboardLayout } from './useKeyboardLayout';

describe('resolveDensityFlags', () => {
  it.each([
    [
      'lean',
      null,
      null,
      null,
      { statusBarVisible: false, toolbarLabels: false, buttonShortcuts: false, toolbarMode: 'essentials' },
    ],
    [
      'standard',
      null,
      null,
      null,
      { statusBarVisible: true, toolbarLabels: false, buttonShortcuts: false, toolbarMode: 'full' },
    ],
    [
      'large',
      null,
      null,
      null,
      { statusBarVisible: true, toolbarLabels: true, buttonShortcuts: true, toolbarMode: 'full' },
    ],
    [
      'lean',
      true,
      true,
      true,
      { statusBarVisible: true, toolbarLabels: true, buttonShortcuts: true, toolbarMode: 'essentials' },
    ],
    [
      'large',
      false,
      false,
      false,
      { statusBarVisible: false, toolbarLabels: false, buttonShortcuts: false, toolbarMode: 'full' },
    ],
    [
      'standard',
      null,
      true,
      null,
      { statusBarVisible: true, toolbarLabels: true, buttonShortcuts: false, toolbarMode: 'full' },
    ],
  ] as const)('%s with overrides %s/%s/%s', (preset, status, labels, shortcuts, expected) => {
    expect(resolveDensityFlags(preset, status, labels, shortcuts)).toEqual(expected);
  });
});

describe('resolveKeyboardLayout', () => {
  it.each([
    [null, true, 'mac'],
    [null, false, 'freemind'],
    ['freemind', true, 'freemind'],
    ['mac', false, 'mac'],
  ] as const)('stored %s on a Mac %s -> %s', (stored, mac, expected) => {
    expect(resolveKeyboardLayout(stored, mac)).toBe(expected);
  });
});
