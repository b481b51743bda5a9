/**
 * Runs `work` for every item with at most `limit` running at once, in list
 * order, and answers every outcome in that order. One failure does not stop
 * the rest. `live` is asked before each start: a run that is no longer wanted
 * starts nothing more.
 */
export async function runLimited<T, R>(
  items: readonly T[],
  limit: number,
  work: (item: T) => Promise<R>,
  live: () => boolean = () => true,
): Promise<PromiseSettledResult<R>[]> {
  const results: PromiseSettledResult<R>[] = new Array(items.length);
  let next = 0;
  const lane = async () => {
    while (next < items.length && live()) {
      const at = next;
      next += 1;
      try {
        results[at] = { status: 'fulfilled', value: await work(items[at] as T) };
      } catch (reason) {
        results[at] = { status: 'rejected', reason };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, Math.min(limit, items.length)) }, lane));
  return results;
}

/** Per-vault requests (share lists, previews) never exceed this many at a time. */
export const PER_VAULT_CONCURRENCY = 6;
