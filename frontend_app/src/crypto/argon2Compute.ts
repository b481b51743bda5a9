import { argon2id as portableArgon2id } from 'hash-wasm';
import setupWasm from 'argon2id/lib/setup.js';
import simdWasmUrl from 'argon2id/dist/simd.wasm?url';
import plainWasmUrl from 'argon2id/dist/no-simd.wasm?url';
import { MASTER_KEY_BYTES, type Argon2Request } from './argon2Params';

type FastArgon2 = Awaited<ReturnType<typeof setupWasm>>;

// The vector build is about three times as fast as the portable one in
// Chromium; it needs its module fetched, so where that fails (no fetch, an
// address that does not load) the portable build, which carries its own
// module, is used instead.
const FAST_MIN_PASSWORD_BYTES = 8;
let fast: Promise<FastArgon2 | null> | null = null;

async function instantiate(
  url: string,
  imports: WebAssembly.Imports,
): Promise<WebAssembly.WebAssemblyInstantiatedSource> {
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`wasm ${answer.status}`);
  return WebAssembly.instantiate(await answer.arrayBuffer(), imports);
}

function fastArgon2(): Promise<FastArgon2 | null> {
  fast ??= (async () => {
    if (typeof fetch !== 'function' || typeof WebAssembly === 'undefined') return null;
    try {
      return await setupWasm(
        (imports) => instantiate(simdWasmUrl, imports),
        (imports) => instantiate(plainWasmUrl, imports),
      );
    } catch {
      return null;
    }
  })();
  return fast;
}

/** Argon2id v1.3, no secret, no associated data, 32 output bytes. */
export async function computeArgon2id(request: Argon2Request): Promise<Uint8Array> {
  // The vector build refuses passwords under 8 bytes, which a sign-in may still be given.
  const compute = request.password.length >= FAST_MIN_PASSWORD_BYTES ? await fastArgon2() : null;
  if (compute) {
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
      // e.g. its memory could not grow: the portable build below still may
    }
  }
  return portableArgon2id({
    password: request.password,
    salt: request.salt,
    iterations: request.params.t_cost,
    parallelism: request.params.p_cost,
    memorySize: request.params.m_cost,
    hashLength: MASTER_KEY_BYTES,
    outputType: 'binary',
  });
}
