import { useEffect, useState } from 'react';
import type { MapRect } from './Nodes';

/** Reads the part of the map that must be drawn in this frame (the view); null: all of it. */
export type NowArea = () => MapRect | null;

export function rectsMeet(a: MapRect, b: MapRect): boolean {
  return a.x < b.x + b.w && a.x + a.w > b.x && a.y < b.y + b.h && a.y + a.h > b.y;
}

interface Step<T> {
  key: unknown;
  all: readonly T[];
  /** What is drawn until the step is whole. */
  shown: readonly T[];
  whole: boolean;
}

const NOTHING = Symbol('nothing drawn yet');

/**
 * The items of a drawing made in two steps. A fold or an insertion on a large
 * map brings new nodes into the drawn area, mostly around the view, and
 * making their elements was most of such a frame's work. Items already drawn
 * and those `urgent` (in the view) are drawn at once; the others follow in a
 * task after the next frame, when `all` is drawn whole. `key` is the value
 * `all` was made from: a new one starts over.
 */
export function useNewItemsLater<T>(
  key: unknown,
  all: readonly T[],
  keyOf: (item: T) => string,
  urgent: ((item: T) => boolean) | null,
): readonly T[] {
  const [step, setStep] = useState<Step<T>>({ key: NOTHING, all: [], shown: [], whole: true });
  let current = step;
  if (step.key !== key) {
    const last = new Set((step.whole ? step.all : step.shown).map(keyOf));
    const now = urgent ? all.filter((item) => last.has(keyOf(item)) || urgent(item)) : all;
    current = { key, all, shown: now, whole: now.length === all.length };
    setStep(current);
  }
  const waiting = !current.whole;
  useEffect(() => {
    if (!waiting) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const fill = () => {
      timer = setTimeout(() => setStep((s) => (s.key === key ? { ...s, whole: true } : s)), 0);
    };
    const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(fill) : (fill(), 0);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [key, waiting]);
  return current.whole ? all : current.shown;
}
