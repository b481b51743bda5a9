import type { CSSProperties } from 'react';
import type { PreviewTheme } from '../vault/meta';

/** The preview frame of a card in each theme; one object per theme, so memoised cards keep their props. */
export const PREVIEW_PANEL_STYLES: Record<
  PreviewTheme,
  { panel: CSSProperties; overlay: CSSProperties; badge: CSSProperties }
> = {
  light: {
    panel: {
      borderColor: 'var(--border)',
      background: 'linear-gradient(180deg, rgba(255,255,255,0.96), rgba(248,250,252,0.94))',
    },
    overlay: { background: 'rgba(241, 245, 249, 0.42)' },
    badge: {
      borderColor: 'rgba(148, 163, 184, 0.5)',
      background: 'rgba(255,255,255,0.92)',
      color: 'var(--text-primary)',
    },
  },
  dark: {
    panel: { borderColor: 'rgb(51 65 85 / 1)', background: 'rgba(2, 6, 23, 0.4)' },
    overlay: { background: 'rgba(2, 6, 23, 0.35)' },
    badge: { borderColor: 'rgb(71 85 105 / 1)', background: 'rgba(15, 23, 42, 0.9)', color: 'rgb(241 245 249 / 1)' },
  },
};
