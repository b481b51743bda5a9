import { beforeEach, describe, expect, it } from 'vitest';
import { INTERFACE_STORE_KEY, THEME_STORE_KEY } from '../storageKeys';
import { createInterfaceStore, type InterfaceState } from './interfaceStore';

beforeEach(() => localStorage.clear());

function store(fields: Partial<InterfaceState> = {}) {
  const s = createInterfaceStore();
  s.setState(fields);
  return s;
}

describe('toolbarStyle migration', () => {
  it.each([
    ['labelled style, no stored override', { toolbarStyle: 'labelled' }, undefined, true],
    ['labelled style, stored override false stays', { toolbarStyle: 'labelled' }, false, false],
    ['compact style', { toolbarStyle: 'compact' }, undefined, null],
    ['no theme value at all', null, undefined, null],
  ])('%s', (_name, themeState, storedOverride, expected) => {
    if (themeState) localStorage.setItem(THEME_STORE_KEY, JSON.stringify({ state: themeState, version: 0 }));
    if (storedOverride !== undefined) {
      localStorage.setItem(
        INTERFACE_STORE_KEY,
        JSON.stringify({ state: { toolbarLabelsOverride: storedOverride }, version: 0 }),
      );
    }
    expect(createInterfaceStore().getState().toolbarLabelsOverride).toBe(expected);
  });

  it('ignores a theme value that is not JSON', () => {
    localStorage.setItem(THEME_STORE_KEY, 'labelled');
    expect(createInterfaceStore().getState().toolbarLabelsOverride).toBeNull();
  });

  it('stores the migrated override so it survives the next start', async () => {
    localStorage.setItem(THEME_STORE_KEY, JSON.stringify({ state: { toolbarStyle: 'labelled' }, version: 0 }));
    createInterfaceStore();
    await Promise.resolve();
    localStorage.removeItem(THEME_STORE_KEY);
    expect(createInterfaceStore().getState().toolbarLabelsOverride).toBe(true);
  });
});

describe('setDensityPreset', () => {
  const trays = (s: InterfaceState) => ({
    preset: s.densityPreset,
    colour: [s.colourTrayEnabled, s.colourTrayPosition],
    icon: [s.iconTrayEnabled, s.iconTrayPosition],
  });
  it.each([
    [
      'large with both trays off turns both on at their sides',
      {},
      'large',
      { preset: 'large', colour: [true, 'right'], icon: [true, 'left'] },
    ],
    [
      'large with trays off resets moved positions',
      { colourTrayPosition: 'top', iconTrayPosition: 'bottom' },
      'large',
      { preset: 'large', colour: [true, 'right'], icon: [true, 'left'] },
    ],
    [
      'lean with trays off keeps them off',
      {},
      'lean',
      { preset: 'lean', colour: [false, 'right'], icon: [false, 'left'] },
    ],
    [
      'large with the icon tray on changes only the preset',
      { iconTrayEnabled: true, iconTrayPosition: 'top' },
      'large',
      { preset: 'large', colour: [false, 'right'], icon: [true, 'top'] },
    ],
    [
      'lean with the colour tray on leaves it on',
      { colourTrayEnabled: true },
      'lean',
      { preset: 'lean', colour: [true, 'right'], icon: [false, 'left'] },
    ],
    [
      'back from large to standard takes away the trays large turned on',
      {
        densityPreset: 'large',
        colourTrayEnabled: true,
        colourTrayPosition: 'right',
        iconTrayEnabled: true,
        iconTrayPosition: 'left',
      },
      'standard',
      { preset: 'standard', colour: [false, 'right'], icon: [false, 'left'] },
    ],
    [
      'back from large keeps trays the user moved',
      { densityPreset: 'large', colourTrayEnabled: true, iconTrayEnabled: true, iconTrayPosition: 'top' },
      'standard',
      { preset: 'standard', colour: [true, 'right'], icon: [true, 'top'] },
    ],
  ] as const)('%s', (_name, start, preset, expected) => {
    const s = store(start);
    s.getState().setDensityPreset(preset);
    expect(trays(s.getState())).toEqual(expected);
  });
});

describe('tray and favourite operations', () => {
  it('setColourTray and setIconTray keep the position when none is given', () => {
    const s = store();
    s.getState().setColourTray(true, 'bottom');
    s.getState().setColourTray(false);
    s.getState().setIconTray(true);
    expect(s.getState()).toMatchObject({
      colourTrayEnabled: false,
      colourTrayPosition: 'bottom',
      iconTrayEnabled: true,
      iconTrayPosition: 'left',
    });
  });

  it('favourites toggle in and out, keeping order', () => {
    const s = store();
    for (const c of ['#111111', '#222222', '#333333', '#222222']) s.getState().toggleColourFavourite(c);
    s.getState().toggleIconFavourite('star');
    s.getState().toggleIconFavourite('flag');
    s.getState().toggleIconFavourite('star');
    expect(s.getState().colourFavourites).toEqual(['#111111', '#333333']);
    expect(s.getState().iconFavourites).toEqual(['flag']);
    expect(JSON.parse(localStorage.getItem(INTERFACE_STORE_KEY)!).state.iconFavourites).toEqual(['flag']);
  });
});
