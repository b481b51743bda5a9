import { useCallback, useEffect, useState } from 'react';

export type ReaderTheme = 'light' | 'dark';
export const READER_THEME_KEY = 'cobaltnest-public-theme';

function storedTheme(): ReaderTheme | null {
  try {
    const v = window.localStorage.getItem(READER_THEME_KEY);
    return v === 'light' || v === 'dark' ? v : null;
  } catch {
    return null;
  }
}

function systemTheme(): ReaderTheme {
  try {
    return window.matchMedia('(prefers-color-scheme: light)').matches ? 'light' : 'dark';
  } catch {
    return 'dark';
  }
}

export function initialReaderTheme(): ReaderTheme {
  return storedTheme() ?? systemTheme();
}

export function applyReaderTheme(theme: ReaderTheme): void {
  const root = document.documentElement;
  root.classList.add(theme);
  root.classList.remove(theme === 'dark' ? 'light' : 'dark');
  root.style.colorScheme = theme;
}

export function useReaderTheme(): [ReaderTheme, (theme: ReaderTheme) => void] {
  const [theme, setThemeState] = useState<ReaderTheme>(initialReaderTheme);
  const [chosen, setChosen] = useState(() => storedTheme() !== null);

  useEffect(() => applyReaderTheme(theme), [theme]);

  // Without a stored choice the page follows the system while it is open.
  useEffect(() => {
    if (chosen || typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia('(prefers-color-scheme: light)');
    const follow = () => setThemeState(query.matches ? 'light' : 'dark');
    query.addEventListener?.('change', follow);
    return () => query.removeEventListener?.('change', follow);
  }, [chosen]);

  const setTheme = useCallback((next: ReaderTheme) => {
    setThemeState(next);
    setChosen(true);
    try {
      window.localStorage.setItem(READER_THEME_KEY, next);
    } catch {
      // Storage refused: the choice holds for this visit.
    }
  }, []);
  return [theme, setTheme];
}
