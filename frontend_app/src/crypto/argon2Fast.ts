import setupWasm from 'argon2id/lib/setup.js';
import simdWasm from 'argon2id/dist/simd.wasm?url';
import plainWasm from 'argon2id/dist/no-simd.wasm?url';
import { MASTER_KEY_BYTES, type Argon2Request } from './argon2Params';
import { bytesOf } from './wasmBytes';

type FastArgon2 = Awaited<ReturnType<typeof setupWasm>>;

// The vector build derives about three times as fast as the portable one in
// Chromium. Its modules travel inside this script (a few kilobytes), so
// nothing is fetched: a worker on the desktop's own scheme cannot fetch them.
// Only the key-derivation worker loads this file.
const FAST_MIN_PASSWORD_BYTES = 8;
let fast: Promise<FastArgon2 | null> | null = null;

function fastArgon2(): Promise<FastArgon2 | null> {
  fast ??= (async () => {
    try {
      return await setupWasm(
        async (imports) => WebAssembly.instantiate(await bytesOf(simdWasm), imports),
        async (imports) => WebAssembly.instantiate(await bytesOf(plainWasm), imports),
      );
    } catch {
      return null;
    }
  })();
  return fast;
}

/** The key from the vector build, or null where it cannot run (the caller then uses the portable build). */
export async function computeArgon2idFast(request: Argon2Request): Promise<Uint8Array | null> {
  // It refuses passwords under 8 bytes, which a sign-in may still be given.
  if (request.password.length < FAST_MIN_PASSWORD_BYTES) return null;
  const compute = await fastArgon2();
  if (!compute) return null;
  try {
    return compute({
      password: request.password,
      salt: request.salt,
      passes: request.params.t_cost,
      parallelism: request.params.p_cost,
      memorySize: request.params.m_cost,
      tagLength: MASTER_KEY_BYTES,
    });
  } catch {
    return null;
  }
}
