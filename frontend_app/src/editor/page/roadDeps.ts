import type { StoredMapDocument } from '../../crypto';
import { ROOT_ID } from '../../map';

export type { RoadDeps, VersionClient } from '../../vaultRoads';

/** The node the document was saved with selected, else the root. */
export function selectedNodeOf(document: StoredMapDocument): string {
  const id = document.view_state?.selected_node_id;
  return typeof id === 'string' && id !== '' ? id : ROOT_ID;
}

export function errorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}

// What browsers throw when a request gets no answer at all (Chromium, Firefox, WebKit).
const NO_ANSWER = /^(failed to fetch|networkerror when attempting to fetch resource\.?|load failed|network error)$/i;

/** A request that never reached the service (no network, service down), as opposed to an answer that refused. */
export function isUnreachable(error: unknown): boolean {
  return error instanceof TypeError && NO_ANSWER.test(error.message.trim());
}
