/**
 * A gate that lets at most `limit` tasks run at once, served in the order
 * they asked; `first` tasks (small answers the page waits on, such as share
 * lists) are served before every waiting task that is not.
 */
export class Limiter {
  private running = 0;
  private readonly waitingFirst: Array<() => void> = [];
  private readonly waiting: Array<() => void> = [];

  constructor(readonly limit: number) {}

  async run<R>(task: () => Promise<R>, first = false): Promise<R> {
    if (this.running >= this.limit) {
      await new Promise<void>((resolve) => (first ? this.waitingFirst : this.waiting).push(resolve));
    }
    this.running += 1;
    try {
      return await task();
    } finally {
      this.running -= 1;
      (this.waitingFirst.shift() ?? this.waiting.shift())?.();
    }
  }
}

/** Per-vault requests (share lists, pictures) never exceed this many at a time, across all runs. */
export const PER_VAULT_CONCURRENCY = 6;
export const perVaultRequests = new Limiter(PER_VAULT_CONCURRENCY);

/**
 * Runs `work` for every item through the gate, in list order, and answers
 * every outcome in that order; one failure does not stop the rest. `live` is
 * asked before each start: a run that is no longer wanted starts nothing more.
 */
export async function runLimited<T, R>(
  items: readonly T[],
  gate: Limiter,
  work: (item: T) => Promise<R>,
  live: () => boolean = () => true,
  first = false,
): Promise<PromiseSettledResult<R>[]> {
  const dropped = new Error('run cancelled');
  return Promise.allSettled(
    items.map((item) =>
      gate.run(async () => {
        if (!live()) throw dropped;
        return work(item);
      }, first),
    ),
  );
}
