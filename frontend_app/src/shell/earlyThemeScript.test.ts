import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { applyEarlyTheme } from './earlyTheme';

// The blocking script in <head> must paint what the module's early theme
// paints (class and accent), or the page would change look once it loads.
const script = readFileSync(resolve(__dirname, '../../public/early-theme.js'), 'utf8');
const theme = (state: unknown) => JSON.stringify({ state, version: 0 });

function look(root: HTMLElement) {
  return {
    className: root.className,
    scheme: root.style.getPropertyValue('color-scheme'),
    accent: root.style.getPropertyValue('--accent'),
    hover: root.style.getPropertyValue('--accent-hover'),
  };
}

afterEach(() => localStorage.clear());

describe('the blocking early-theme script', () => {
  it.each([
    ['light with an accent', { 'cobaltnest-theme': theme({ mode: 'light', primaryColor: '#0ea5e9' }) }],
    ['default accent', { 'cobaltnest-theme': theme({ mode: 'dark', primaryColor: '#6366f1' }) }],
    ['channels below 25', { 'cobaltnest-theme': theme({ primaryColor: '#10ff05' }) }],
    ['only the older key', { 'dusk-fold-theme': theme({ mode: 'light' }) }],
    [
      'both keys: the current one wins',
      { 'cobaltnest-theme': theme({ mode: 'dark' }), 'dusk-fold-theme': theme({ mode: 'light' }) },
    ],
    ['no state', { 'cobaltnest-theme': '{"version":0}' }],
    ['damaged JSON', { 'cobaltnest-theme': '{"state":' }],
    ['nothing stored', {}],
  ])('%s: paints like the module', (_name, stored: Record<string, string>) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    const byModule = document.createElement('html');
    byModule.className = 'dark';
    byModule.style.setProperty('color-scheme', 'dark');
    applyEarlyTheme(byModule);

    const root = document.documentElement;
    root.className = 'dark';
    root.removeAttribute('style');
    root.style.setProperty('color-scheme', 'dark');
    new Function(script)();
    expect(look(root)).toEqual(look(byModule));
  });
});
