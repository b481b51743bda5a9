import { argon2id } from 'hash-wasm';
import { MASTER_KEY_BYTES, type Argon2Request } from './argon2Params';

/** Argon2id v1.3, no secret, no associated data, 32 output bytes. */
export async function computeArgon2id(request: Argon2Request): Promise<Uint8Array> {
  return argon2id({
    password: request.password,
    salt: request.salt,
    iterations: request.params.t_cost,
    parallelism: request.params.p_cost,
    memorySize: request.params.m_cost,
    hashLength: MASTER_KEY_BYTES,
    outputType: 'binary',
  });
}
