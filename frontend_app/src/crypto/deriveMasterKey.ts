import { computeArgon2id } from './argon2Compute';
import {
  checkArgon2Params,
  DEFAULT_ARGON2_PARAMS,
  MASTER_KEY_BYTES,
  MIN_SALT_BYTES,
  type Argon2Params,
  type Argon2Request,
} from './argon2Params';
import type { Argon2WorkerReply } from './argon2.worker';
import { CryptoError, orFail } from './cryptoError';
import { base64ToBytes, textToBytes } from './encoding';

/** Marks a worker that could not start at all, as opposed to one that failed to derive. */
class WorkerUnavailable extends Error {}

function deriveInWorker(request: Argon2Request): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./argon2.worker.ts', import.meta.url), { type: 'module' });
    } catch {
      reject(new WorkerUnavailable());
      return;
    }
    const finish = () => worker.terminate();
    worker.onmessage = (event: MessageEvent<Argon2WorkerReply>) => {
      finish();
      const reply = event.data;
      if (reply?.ok && reply.key instanceof Uint8Array && reply.key.length === MASTER_KEY_BYTES) {
        resolve(reply.key);
      } else {
        reject(new CryptoError('derivation-failed'));
      }
    };
    // A script that fails to load (a blocked worker, say) reports here before any message.
    worker.onerror = (event) => {
      event.preventDefault();
      finish();
      reject(new WorkerUnavailable());
    };
    // The password copy is transferred, so the worker owns and wipes it.
    const copy = new Uint8Array(request.password);
    worker.postMessage({ ...request, password: copy }, [copy.buffer]);
  });
}

/**
 * The 32-byte master key: Argon2id v1.3 over the UTF-8 password and the
 * Base64-decoded salt. Lanes run side by side in workers where there are
 * several lanes and cores, else in one worker, else in this thread (tests,
 * workers themselves).
 */
export async function deriveMasterKey(
  password: string,
  saltBase64: string,
  params: Argon2Params = DEFAULT_ARGON2_PARAMS,
): Promise<Uint8Array> {
  // Only emptiness tests look at the trimmed text; the password is used as typed.
  if (typeof password !== 'string' || password.trim() === '') throw new CryptoError('empty-password');
  const salt = base64ToBytes(saltBase64);
  if (salt.length < MIN_SALT_BYTES) throw new CryptoError('short-salt');
  checkArgon2Params(params);

  const request: Argon2Request = {
    password: textToBytes(password),
    salt,
    params: { m_cost: params.m_cost, t_cost: params.t_cost, p_cost: params.p_cost },
  };
  try {
    if (typeof Worker !== 'undefined') {
      const lanes = await import('./argon2Lanes/deriveInLanes').catch(() => null);
      const key = lanes && (await lanes.deriveInLanes(request, MASTER_KEY_BYTES));
      if (key) return key;
      try {
        return await deriveInWorker(request);
      } catch (err) {
        if (!(err instanceof WorkerUnavailable)) throw err;
      }
    }
    return await orFail('derivation-failed', () => computeArgon2id(request));
  } finally {
    request.password.fill(0);
  }
}
