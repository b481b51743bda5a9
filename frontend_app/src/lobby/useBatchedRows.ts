// A long list drawn a batch per frame: the first screen comes at once, and
// bringing back every card (a cleared search) never takes one long frame.
import { startTransition, useEffect, useState } from 'react';

const FIRST_BATCH = 16;
const NEXT_BATCH = 40;

/** The first rows to draw now; `drawKey` names the list, and another list starts again from the first batch. */
export function useBatchedRows<T>(rows: readonly T[], drawKey: string): readonly T[] {
  const [drawn, setDrawn] = useState(FIRST_BATCH);
  const [drawnFor, setDrawnFor] = useState(drawKey);
  if (drawnFor !== drawKey) {
    setDrawnFor(drawKey);
    setDrawn(FIRST_BATCH);
  }
  useEffect(() => {
    if (drawn >= rows.length) return;
    // A batch gives way to every other update (the share badges, a key typed in the search).
    const frame = requestAnimationFrame(() => startTransition(() => setDrawn((n) => n + NEXT_BATCH)));
    return () => cancelAnimationFrame(frame);
  }, [drawn, rows.length]);
  return drawn >= rows.length ? rows : rows.slice(0, drawn);
}
