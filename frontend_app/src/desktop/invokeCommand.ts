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

const failureText = (reason: unknown) => errorText(reason, String(reason));

/**
 * Calls one native command with a JSON object of camelCase arguments.
 * The host answers records with snake_case keys, or rejects with one text,
 * which we surface unchanged so callers can show it as received.
 */
export async function invokeCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = bridge();
  try {
    return (await host.invoke(name, args)) as T;
  } catch (reason) {
    throw new CommandError(failureText(reason));
  }
}

/** Calls a command whose request body is raw bytes (no JSON), with request headers. */
export async function invokeRawCommand<T>(name: string, body: Uint8Array, headers: Record<string, string>): Promise<T> {
  const host = bridge();
  try {
    return (await host.invoke(name, body, headers)) as T;
  } catch (reason) {
    throw new CommandError(failureText(reason));
  }
}

/**
 * Calls a command whose arguments the page has written as JSON text itself,
 * for arguments too large to build as values first.
 */
export async function invokeJsonTextCommand<T>(name: string, json: Uint8Array): Promise<T> {
  const host = bridge();
  try {
    return (await host.invoke(name, json, { 'content-type': 'application/json' })) as T;
  } catch (reason) {
    throw new CommandError(failureText(reason));
  }
}

const COMMA = 0x2c;
const ZERO = 0x30;

/**
 * The JSON text of `args` plus `bytes` as an array of numbers under `key`,
 * written straight into bytes: a 20 MiB vault as an array of 20 million
 * numbers, then stringified, costs the page about 50 ms per MiB; this
 * about a tenth of that. The host reads the same JSON either way.
 */
export function jsonWithByteArray(args: Record<string, unknown>, key: string, bytes: Uint8Array): Uint8Array {
  const head = JSON.stringify(args);
  const open = new TextEncoder().encode(`${head.slice(0, -1)}${head === '{}' ? '' : ','}${JSON.stringify(key)}:[`);
  // At most three digits and a comma per byte, then "]}".
  const out = new Uint8Array(open.length + bytes.length * 4 + 2);
  out.set(open);
  let at = open.length;
  for (let i = 0; i < bytes.length; i++) {
    if (i > 0) out[at++] = COMMA;
    const b = bytes[i]!;
    if (b >= 100) {
      out[at++] = ZERO + Math.floor(b / 100);
      out[at++] = ZERO + (Math.floor(b / 10) % 10);
    } else if (b >= 10) {
      out[at++] = ZERO + Math.floor(b / 10);
    }
    out[at++] = ZERO + (b % 10);
  }
  out[at++] = 0x5d; // ]
  out[at++] = 0x7d; // }
  return out.subarray(0, at);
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
