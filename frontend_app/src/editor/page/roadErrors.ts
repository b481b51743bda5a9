// How the editor page tells the failures of its vault roads apart.

// What browsers throw when a request gets no answer at all (Chromium, Firefox, WebKit).
const NO_ANSWER = /^(failed to fetch|networkerror when attempting to fetch resource\.?|load failed|network error)$/i;

/** A request that never reached the service (no network, service down), as opposed to an answer that refused. */
export function isUnreachable(error: unknown): boolean {
  return error instanceof TypeError && NO_ANSWER.test(error.message.trim());
}
