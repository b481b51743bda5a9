// Binds a browser-road callback to a sign-in this browser started: the start
// link carries a random state, the service hands it back in the fragment.
// Straight from their modules: the crypto barrel would bring the ciphers
// onto the sign-in page's start-up path.
import { bytesToHex } from '../../../crypto/encoding';
import { randomBytes } from '../../../crypto/randomBytes';

export const SSO_STATE_KEY = 'cbn-sso-state';

export function newBrowserState(): string {
  return bytesToHex(randomBytes(24));
}

export function rememberBrowserState(state: string): void {
  try {
    sessionStorage.setItem(SSO_STATE_KEY, state);
  } catch {
    // Without session storage the callback is refused, which is the safe side.
  }
}

/** The state this browser is waiting for, if any. */
export function readBrowserState(): string | null {
  try {
    return sessionStorage.getItem(SSO_STATE_KEY);
  } catch {
    return null;
  }
}

/** Removes the state, so that a second callback cannot reuse it. */
export function forgetBrowserState(): void {
  try {
    sessionStorage.removeItem(SSO_STATE_KEY);
  } catch {
    // Nothing was stored, then.
  }
}
