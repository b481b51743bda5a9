// A long list drawn a batch per frame: the first screen comes at once, and
// bringing back every card (a cleared search) never takes one long frame.
import { startTransition, useEffect, useState } from 'react';

const FIRST_BATCH = 16;
/** The table's rows are drawn whole, a batch of them a frame. */
export const TABLE_BATCH = 40;
/**
 * Cards after the first screen come all in the next batch: the browser skips
 * the style and layout of a card off the screen (content-visibility in
 * lobby.css), so a batch costs little however long. A batch that left the
 * page with a few dozen cards would cost a long task: Chrome's autofill reads
 * the box of every field of a page with at most 200 of them (a card has three),
 * and that lays out each of those cards off the screen, one at a time.
 * A browser without content-visibility keeps the table's batches.
 */
export const GRID_BATCH =
  typeof CSS !== 'undefined' && CSS.supports?.('content-visibility', 'auto') ? Number.POSITIVE_INFINITY : TABLE_BATCH;

/** The first rows to draw now; `drawKey` names the list, and another list starts again from the first batch. */
export function useBatchedRows<T>(rows: readonly T[], drawKey: string, nextBatch: number): readonly T[] {
  const [drawn, setDrawn] = useState(FIRST_BATCH);
  const [drawnFor, setDrawnFor] = useState(drawKey);
  if (drawnFor !== drawKey) {
    setDrawnFor(drawKey);
    setDrawn(FIRST_BATCH);
  }
  useEffect(() => {
    if (drawn >= rows.length) return;
    // A batch gives way to every other update (the share badges, a key typed in the search).
    const frame = requestAnimationFrame(() => startTransition(() => setDrawn((n) => n + nextBatch)));
    return () => cancelAnimationFrame(frame);
  }, [drawn, rows.length, nextBatch]);
  return drawn >= rows.length ? rows : rows.slice(0, drawn);
}
