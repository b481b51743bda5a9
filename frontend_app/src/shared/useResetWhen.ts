import { useState } from 'react';

/**
 * Runs `reset` in the render where `key` changes: how a component starts
 * its own state afresh when a prop changes (a panel opening) without an
 * effect, which would first draw the old state and then render again.
 * `reset` may only set the calling component's state.
 */
export function useResetWhen(key: unknown, reset: () => void): void {
  const [seen, setSeen] = useState(key);
  if (!Object.is(seen, key)) {
    setSeen(key);
    reset();
  }
}
