import { beforeEach, describe, expect, it } from 'vitest';
import { THEME_STORE_KEY } from '../storageKeys';
import { createThemeStore, normaliseAutoLogoutMinutes } from './themeStore';

beforeEach(() => localStorage.clear());

describe('ThemeStore', () => {
  it('starts from the defaults and toggles the mode both ways', () => {
    const store = createThemeStore();
    expect(store.getState()).toMatchObject({
      mode: 'dark',
      primaryColor: '#6366f1',
      canvasColor: null,
      autoLogoutMinutes: null,
      autosaveMode: 'change',
      toolbarStyle: 'compact',
    });
    store.getState().toggleMode();
    expect(JSON.parse(localStorage.getItem(THEME_STORE_KEY)!).state.mode).toBe('light');
    store.getState().toggleMode();
    expect(store.getState().mode).toBe('dark');
  });

  it.each([
    [null, null],
    [1, 1],
    [1440, 1440],
    [0, 1],
    [-5, 1],
    [2000, 1440],
    [2.6, 3],
    [Number.NaN, null],
  ])('auto-logout minutes %s are kept as %s', (input, expected) => {
    expect(normaliseAutoLogoutMinutes(input)).toBe(expected);
    const store = createThemeStore();
    store.getState().setAutoLogoutMinutes(input);
    expect(store.getState().autoLogoutMinutes).toBe(expected);
  });
});
