import { errorText } from '../shared';
import type { DesktopBridge } from './bridgeTypes';

/** The one error a native command answers with; `message` is its text as sent. */
export class CommandError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CommandError';
  }
}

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
 * Calls one native command with a JSON object of camelCase arguments; a
 * Uint8Array among them crosses as a byte list. The host answers records with
 * snake_case keys.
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

/** Calls a command that answers a byte list (a vault's content). */
export async function invokeByteListCommand(name: string, args: Record<string, unknown>): Promise<Uint8Array> {
  const host = bridge();
  return numbersToBytes(await answerOf(host.invokeBytes ? host.invokeBytes(name, args) : host.invoke(name, args)));
}

/** Byte arrays cross the command table as JSON arrays of numbers 0 to 255. */
export function bytesToNumbers(bytes: Uint8Array): number[] {
  return Array.from(bytes);
}

export function numbersToBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (!Array.isArray(value)) throw new CommandError('Invalid: expected a byte array');
  const out = new Uint8Array(value.length);
  for (let i = 0; i < value.length; i++) {
    const n = value[i];
    if (typeof n !== 'number' || !Number.isInteger(n) || n < 0 || n > 255) {
      throw new CommandError('Invalid: expected a byte array');
    }
    out[i] = n;
  }
  return out;
}
