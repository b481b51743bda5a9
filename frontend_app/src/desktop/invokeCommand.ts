import { errorText } from '../shared';
import type { DesktopBridge } from './bridgeTypes';
import { byteListFromJson, numbersToBytes } from './byteList';
import { CommandError } from './commandError';

export const DESKTOP_UNAVAILABLE = 'The desktop host is not available';

function bridge(): DesktopBridge {
  const found = typeof window === 'undefined' ? undefined : window.__CBN_DESKTOP__;
  if (!found) throw new CommandError(DESKTOP_UNAVAILABLE);
  return found;
}

// The host rejects with one text, which we surface unchanged so callers can
// show it as received.
async function answerOf(call: Promise<unknown>): Promise<unknown> {
  try {
    return await call;
  } catch (reason) {
    throw new CommandError(errorText(reason, String(reason)));
  }
}

/**
 * Calls one native command with a JSON object of camelCase arguments.
 * The host answers records with snake_case keys.
 */
export async function invokeCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = bridge();
  return (await answerOf(host.invoke(name, args))) as T;
}

/** Calls a command whose request body is raw bytes (no JSON), with request headers. */
export async function invokeRawCommand<T>(name: string, body: Uint8Array, headers: Record<string, string>): Promise<T> {
  const host = bridge();
  return (await answerOf(host.invoke(name, body, headers))) as T;
}

/**
 * Calls a command whose arguments the page has written as JSON text itself,
 * for arguments too large to build as values first.
 */
export async function invokeJsonTextCommand<T>(name: string, json: Uint8Array): Promise<T> {
  const host = bridge();
  return (await answerOf(host.invoke(name, json, { 'content-type': 'application/json' }))) as T;
}

/**
 * Calls a command that answers a byte list (a vault's content), read from the
 * reply's JSON text straight into bytes.
 */
export async function invokeByteListCommand(name: string, args: Record<string, unknown>): Promise<Uint8Array> {
  const host = bridge();
  if (!host.invokeJsonBytes) return numbersToBytes(await answerOf(host.invoke(name, args)));
  const text = await answerOf(host.invokeJsonBytes(name, args));
  return byteListFromJson(text instanceof Uint8Array ? text : new Uint8Array(0));
}
