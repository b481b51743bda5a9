import { readLocalItem } from './browserStorage';
import { applyAccent, applyCanvasColor, applyThemeMode } from './colours';
import { LEGACY_THEME_STORE_KEY, THEME_STORE_KEY } from './storageKeys';

/**
 * Paints the stored theme onto the root element before the first render, so
 * a light theme or a chosen accent never flashes dark. Reads storage raw: the
 * stores may not exist yet.
 */
export function applyEarlyTheme(root: HTMLElement = document.documentElement): void {
  try {
    const raw = readLocalItem(THEME_STORE_KEY) ?? readLocalItem(LEGACY_THEME_STORE_KEY);
    if (raw === null) return;
    const state = (JSON.parse(raw) as { state?: unknown } | null)?.state;
    if (typeof state !== 'object' || state === null) return;
    const { mode, primaryColor, canvasColor } = state as Record<string, unknown>;
    if (mode === 'light') applyThemeMode(root, mode);
    if (typeof primaryColor === 'string' && primaryColor) applyAccent(root, primaryColor);
    if (typeof canvasColor === 'string' && canvasColor) applyCanvasColor(root, canvasColor);
  } catch {
    // a damaged value only costs the early paint
  }
}
