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
 * takes others out of it; making and removing their elements was most of
 * such a frame's work. Items already drawn and those `urgent` (in the view)
 * are drawn at once; the others follow in a task after the next frame, when
 * `all` is drawn whole. Items drawn before and no longer in `all` leave at
 * once where they were `urgent`; off the view, after a drawing that was
 * whole, they leave with the others (each item carries what it is drawn
 * from, so it stays as it was). `key` is the value `all` was made from: a
 * new one starts over.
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
    const drawn = step.whole ? step.all : step.shown;
    current = urgent ? nextStep(key, drawn, all, keyOf, urgent, step.whole) : { key, all, shown: all, whole: true };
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

function nextStep<T>(
  key: unknown,
  drawn: readonly T[],
  all: readonly T[],
  keyOf: (item: T) => string,
  urgent: (item: T) => boolean,
  settled: boolean,
): Step<T> {
  const known = new Set(drawn.map(keyOf));
  const now = all.filter((item) => known.has(keyOf(item)) || urgent(item));
  const wanted = new Set(all.map(keyOf));
  const staying = new Set<string>();
  // Only after a drawing that was whole: changes that come frame after frame
  // (a long zoom) would otherwise keep everything they ever drew.
  if (settled) {
    for (const item of drawn) {
      const k = keyOf(item);
      if (!wanted.has(k) && !urgent(item)) staying.add(k);
    }
  }
  if (staying.size === 0) return { key, all, shown: now, whole: now.length === all.length };
  return { key, all, shown: withStaying(drawn, now, staying, keyOf), whole: false };
}

/**
 * `now` with the `staying` items of `drawn` kept where they were among the
 * others, so that no element moves.
 */
function withStaying<T>(
  drawn: readonly T[],
  now: readonly T[],
  staying: ReadonlySet<string>,
  keyOf: (item: T) => string,
): T[] {
  const at = new Map<string, number>();
  drawn.forEach((item, i) => at.set(keyOf(item), i));
  const out: T[] = [];
  let next = 0;
  const keepUpTo = (end: number) => {
    for (; next < end; next += 1) {
      const item = drawn[next] as T;
      if (staying.has(keyOf(item))) out.push(item);
    }
  };
  for (const item of now) {
    const was = at.get(keyOf(item));
    if (was !== undefined && was >= next) {
      keepUpTo(was);
      next = was + 1;
    }
    out.push(item);
  }
  keepUpTo(drawn.length);
  return out;
}
