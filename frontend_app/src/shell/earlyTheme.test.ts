import { afterEach, describe, expect, it } from 'vitest';
import { applyEarlyTheme } from './earlyTheme';
import { LEGACY_THEME_STORE_KEY, THEME_STORE_KEY } from './storageKeys';

function paint(values: Record<string, string>) {
  localStorage.clear();
  for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
  const root = document.createElement('html');
  root.className = 'dark';
  // as the host page paints it
  root.style.setProperty('color-scheme', 'dark');
  applyEarlyTheme(root);
  return {
    light: root.classList.contains('light'),
    dark: root.classList.contains('dark'),
    scheme: root.style.getPropertyValue('color-scheme'),
    accent: root.style.getPropertyValue('--accent'),
    hover: root.style.getPropertyValue('--accent-hover'),
    canvas: root.style.getPropertyValue('--mm-canvas-bg'),
  };
}

const theme = (state: unknown) => JSON.stringify({ state, version: 0 });

afterEach(() => localStorage.clear());

describe('applyEarlyTheme', () => {
  it.each([
    ['nothing stored', {}, { light: false, scheme: 'dark', accent: '', canvas: '' }],
    ['light mode', { [THEME_STORE_KEY]: theme({ mode: 'light' }) }, { light: true, dark: true, scheme: 'light' }],
    [
      'accent and hover',
      { [THEME_STORE_KEY]: theme({ primaryColor: '#6366f1' }) },
      { accent: '#6366f1', hover: '#4a4dd8' },
    ],
    ['canvas colour', { [THEME_STORE_KEY]: theme({ canvasColor: '#abc' }) }, { canvas: '#aabbcc' }],
    [
      'the older key when the current one is absent',
      { [LEGACY_THEME_STORE_KEY]: theme({ mode: 'light' }) },
      { light: true },
    ],
    [
      'the current key wins over the older one',
      { [THEME_STORE_KEY]: theme({ mode: 'dark' }), [LEGACY_THEME_STORE_KEY]: theme({ mode: 'light' }) },
      { light: false, scheme: 'dark' },
    ],
    ['a value that is not JSON', { [THEME_STORE_KEY]: '{oops' }, { light: false, accent: '' }],
    ['a value without state', { [THEME_STORE_KEY]: JSON.stringify({ mode: 'light' }) }, { light: false }],
  ])('%s', (_name, values, expected) => {
    expect(paint(values)).toMatchObject(expected);
  });
});
