/// <reference lib="webworker" />
// Runs Argon2id off the page's thread: 64 MiB and three passes would
// otherwise freeze the page for the length of a sign-in.
import { computeArgon2id } from './argon2Compute';
import { computeArgon2idFast } from './argon2Fast';
import type { Argon2Request } from './argon2Params';

export type Argon2WorkerReply = { ok: true; key: Uint8Array } | { ok: false };

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = async (event: MessageEvent<Argon2Request>) => {
  const request = event.data;
  try {
    const key = (await computeArgon2idFast(request)) ?? (await computeArgon2id(request));
    scope.postMessage({ ok: true, key } satisfies Argon2WorkerReply, [key.buffer]);
  } catch {
    scope.postMessage({ ok: false } satisfies Argon2WorkerReply);
  } finally {
    request.password.fill(0);
  }
};
