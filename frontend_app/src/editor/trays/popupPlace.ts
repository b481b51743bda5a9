import { useLayoutEffect, useState, type CSSProperties } from 'react';
import { useLatest } from '../../shared';

/** Below the top of the anchor's box, right-aligned to it. */
const BELOW_ANCHOR_TOP = 38;

/**
 * Where a picker sits: fixed, 38 px below the top of its toolbar button and
 * right-aligned to it; where the button is not shown (the lean toolbar, another
 * ribbon tab) at the top right of the editor instead.
 */
export function usePopupPlace(
  open: boolean,
  anchor: (() => HTMLElement | null) | undefined,
  width: number,
): CSSProperties {
  const [place, setPlace] = useState<CSSProperties>({});
  const anchorRef = useLatest(anchor);
  useLayoutEffect(() => {
    if (!open) return;
    const measure = () => {
      const box = anchorRef.current?.()?.getBoundingClientRect();
      if (box && box.width > 0) {
        const left = Math.max(8, Math.min(box.right - width, window.innerWidth - width - 8));
        setPlace({ position: 'fixed', top: box.top + BELOW_ANCHOR_TOP, left });
        return;
      }
      const frame = document.querySelector('.mm-canvas-area')?.getBoundingClientRect();
      setPlace({ position: 'fixed', top: (frame?.top ?? 48) + 8, right: 12 });
    };
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [open, width, anchorRef]);
  return place;
}

/** Closes a popup on a mouse press outside it and outside the elements that toggle it. */
export function useOutsidePress(
  open: boolean,
  inside: () => Array<Element | null | undefined>,
  onOutside: () => void,
): void {
  const latest = useLatest({ inside, onOutside });
  useLayoutEffect(() => {
    if (!open) return;
    const press = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Node)) return;
      if (latest.current.inside().some((el) => el?.contains(target))) return;
      latest.current.onOutside();
    };
    document.addEventListener('mousedown', press, true);
    return () => document.removeEventListener('mousedown', press, true);
  }, [open, latest]);
}
