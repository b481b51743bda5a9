import { useCallback, useMemo, useState } from 'react';
import { useInterfaceStore } from '../../shell';

export interface ShortcutsPanelControl {
  visible: boolean;
  toggle: () => void;
  /** Escape: hides even a pinned panel; the pin stays for the next editor. */
  hide: () => void;
  /** A click on the empty canvas. */
  hideUnlessPinned: () => void;
  /** The panel's close button: unpins and hides. */
  close: () => void;
}

/** The panel's visible flag: on at start when pinned or asked for. */
export function useShortcutsPanel(initialShow = false): ShortcutsPanelControl {
  const [visible, setVisible] = useState(() => initialShow || useInterfaceStore.getState().shortcutsPinned);
  const toggle = useCallback(() => setVisible((v) => !v), []);
  const hide = useCallback(() => setVisible(false), []);
  const hideUnlessPinned = useCallback(() => {
    if (!useInterfaceStore.getState().shortcutsPinned) setVisible(false);
  }, []);
  const close = useCallback(() => {
    useInterfaceStore.getState().setShortcutsPinned(false);
    setVisible(false);
  }, []);
  return useMemo(
    () => ({ visible, toggle, hide, hideUnlessPinned, close }),
    [visible, toggle, hide, hideUnlessPinned, close],
  );
}
