// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_ARGON2_PARAMS, type Argon2Params } from './argon2Params';
import { CryptoError } from './cryptoError';
import { deriveMasterKey } from './deriveMasterKey';
import { bytesToBase64, bytesToHex, textToBytes } from './encoding';
import vectors from './fixtures/argon2idVectors.json';

// Cheap parameters for the cases where only the rules matter.
const SMALL: Argon2Params = { m_cost: 64, t_cost: 1, p_cost: 1 };
const SALT = bytesToBase64(textToBytes('saltsalt'));

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('deriveMasterKey', () => {
  it('uses the account defaults 65536 KiB, 3 passes, 4 lanes', () => {
    expect(DEFAULT_ARGON2_PARAMS).toEqual({ m_cost: 65536, t_cost: 3, p_cost: 4 });
    expect(Object.isFrozen(DEFAULT_ARGON2_PARAMS)).toBe(true);
  });

  it.each(vectors.vectors)('matches the native argon2 command: $command', async (v) => {
    const key = await deriveMasterKey(v.password, v.saltBase64, v.params);
    expect(bytesToHex(key)).toBe(v.keyHex);
  });

  it('is deterministic and sensitive to every input', async () => {
    const base = bytesToHex(await deriveMasterKey('pw', SALT, SMALL));
    expect(bytesToHex(await deriveMasterKey('pw', SALT, SMALL))).toBe(base);
    const variants = await Promise.all([
      deriveMasterKey('pw ', SALT, SMALL), // used exactly as typed: no trimming
      deriveMasterKey('pw', bytesToBase64(textToBytes('saltsalT')), SMALL),
      deriveMasterKey('pw', SALT, { ...SMALL, t_cost: 2 }),
      deriveMasterKey('pw', SALT, { ...SMALL, m_cost: 128 }),
      deriveMasterKey('pw', SALT, { m_cost: 64, t_cost: 1, p_cost: 2 }),
    ]);
    for (const k of variants) expect(bytesToHex(k)).not.toBe(base);
  });

  it.each([
    ['an empty password', '', SALT, SMALL, 'empty-password'],
    ['a password of spaces only', '  \t', SALT, SMALL, 'empty-password'],
    ['a 7-byte salt', 'pw', bytesToBase64(textToBytes('saltsal')), SMALL, 'short-salt'],
    ['an empty salt', 'pw', '', SMALL, 'short-salt'],
    ['a salt that is not Base64', 'pw', 'c2Fsd*Nh', SMALL, 'invalid-base64'],
    ['zero passes', 'pw', SALT, { ...SMALL, t_cost: 0 }, 'invalid-argon2-params'],
    ['zero lanes', 'pw', SALT, { ...SMALL, p_cost: 0 }, 'invalid-argon2-params'],
    ['under 8 KiB per lane', 'pw', SALT, { m_cost: 31, t_cost: 1, p_cost: 4 }, 'invalid-argon2-params'],
    ['a fractional cost', 'pw', SALT, { ...SMALL, t_cost: 1.5 }, 'invalid-argon2-params'],
    ['a cost above 32 bits', 'pw', SALT, { ...SMALL, m_cost: 2 ** 32 }, 'invalid-argon2-params'],
    // Valid by the RFC but beyond any memory: the library's own error must not come through.
    ['4 TiB of memory', 'pw', SALT, { ...SMALL, m_cost: 2 ** 32 - 1 }, 'derivation-failed'],
  ] as const)('refuses %s', async (_label, password, salt, params, code) => {
    const failure = await deriveMasterKey(password, salt, params).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(CryptoError);
    expect((failure as CryptoError).code).toBe(code);
    expect((failure as CryptoError).cause).toBeUndefined();
  });

  describe('in a worker', () => {
    interface FakeWorker {
      onmessage: ((e: { data: unknown }) => void) | null;
      onerror: ((e: { preventDefault(): void }) => void) | null;
      terminated: boolean;
      readonly url: URL;
      readonly options: WorkerOptions;
    }

    // A stand-in Worker: `behave` decides how the fake answers one request.
    function stubWorker(behave: (w: FakeWorker, data: unknown) => void) {
      const started: FakeWorker[] = [];
      class Fake implements FakeWorker {
        onmessage: ((e: { data: unknown }) => void) | null = null;
        onerror: ((e: { preventDefault(): void }) => void) | null = null;
        terminated = false;
        constructor(
          readonly url: URL,
          readonly options: WorkerOptions,
        ) {
          started.push(this);
        }
        postMessage(data: unknown) {
          queueMicrotask(() => behave(this, data));
        }
        terminate() {
          this.terminated = true;
        }
      }
      vi.stubGlobal('Worker', Fake);
      return started;
    }

    it('answers the key the worker derived, and ends the worker', async () => {
      const key = new Uint8Array(32).fill(7);
      let seenPassword: Uint8Array | undefined;
      const started = stubWorker((w, data) => {
        seenPassword = new Uint8Array((data as { password: Uint8Array }).password);
        w.onmessage?.({ data: { ok: true, key } });
      });
      expect(await deriveMasterKey('pässword', SALT, SMALL)).toEqual(key);
      expect(seenPassword).toEqual(textToBytes('pässword'));
      expect(started).toHaveLength(1);
      expect(started[0]!.options).toEqual({ type: 'module' });
      expect(started[0]!.url.pathname).toMatch(/argon2\.worker\.ts$/);
      expect(started[0]!.terminated).toBe(true);
    });

    it('fails with a fixed text when the worker reports a failure, without deriving in this thread', async () => {
      stubWorker((w) => w.onmessage?.({ data: { ok: false } }));
      await expect(deriveMasterKey('secret-password', SALT, SMALL)).rejects.toThrow(/^Key derivation failed$/);
    });

    it('falls back to this thread when the worker cannot start or load', async () => {
      const expected = await deriveMasterKey('pw', SALT, SMALL);
      stubWorker((w) => w.onerror?.({ preventDefault() {} }));
      expect(await deriveMasterKey('pw', SALT, SMALL)).toEqual(expected);
      vi.stubGlobal(
        'Worker',
        class {
          constructor() {
            throw new Error('blocked');
          }
        },
      );
      expect(await deriveMasterKey('pw', SALT, SMALL)).toEqual(expected);
    });
  });
});
