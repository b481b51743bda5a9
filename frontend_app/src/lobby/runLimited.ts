/** A gate that lets at most `limit` tasks run at once, served in the order they asked. */
export class Limiter {
  private running = 0;
  private readonly waiting: Array<() => void> = [];

  constructor(readonly limit: number) {}

  async run<R>(task: () => Promise<R>): Promise<R> {
    if (this.running >= this.limit) await new Promise<void>((resolve) => this.waiting.push(resolve));
    this.running += 1;
    try {
      return await task();
    } finally {
      this.running -= 1;
      this.waiting.shift()?.();
    }
  }
}

/**
 * The lobby's pictures never have more than this many readings under way, across all runs: each is
 * a chain of requests (list, ticket, download) and they would otherwise crowd out the page's own.
 */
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
): Promise<PromiseSettledResult<R>[]> {
  const dropped = new Error('run cancelled');
  return Promise.allSettled(
    items.map((item) =>
      gate.run(async () => {
        if (!live()) throw dropped;
        return work(item);
      }),
    ),
  );
}
