// Grid or table, remembered in the browser; a phone always shows the grid.
import { useCallback, useState } from 'react';

export const LOBBY_VIEW_KEY = 'cbn-lobby-view';
export type LobbyView = 'grid' | 'table';

function readView(): LobbyView {
  try {
    return localStorage.getItem(LOBBY_VIEW_KEY) === 'table' ? 'table' : 'grid';
  } catch {
    return 'grid';
  }
}

export function useLobbyView(isPhone: boolean): { view: LobbyView; chooseView: (next: LobbyView) => void } {
  const [storedView, setStoredView] = useState<LobbyView>(readView);
  const chooseView = useCallback((next: LobbyView) => {
    setStoredView(next);
    try {
      localStorage.setItem(LOBBY_VIEW_KEY, next);
    } catch {
      // The choice still holds for this visit.
    }
  }, []);
  return { view: isPhone ? 'grid' : storedView, chooseView };
}
