import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export interface StartServiceOptions {
  /** A built web app folder for the service to serve on its own origin. */
  web?: string;
  /** Extra environment for the service (CBN_ALLOW_ORIGIN, token lifetimes…). */
  env?: Record<string, string>;
}

export interface RunningService {
  /** http://127.0.0.1:<port>; the API is under `${origin}/api`. */
  origin: string;
  /** The service's fresh data folder; removed by stop(). */
  dataDir: string;
  stop(): Promise<void>;
}

// Bounds for a hung start or stop only: on a busy two-core machine a start can take many seconds.
const START_TIMEOUT_MS = 120_000;
const STOP_TIMEOUT_MS = 5_000;

/** The built service: CBN_SERVICE_BIN, else <repo>/build/service/cobaltnest-service. */
export function serviceBinary(): string {
  const override = process.env.CBN_SERVICE_BIN;
  if (override) return override;
  return resolve(__dirname, '../../../build/service/cobaltnest-service');
}

function waitForExit(child: ChildProcess, ms: number): Promise<boolean> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((ok) => {
    const timer = setTimeout(() => ok(false), ms);
    child.once('exit', () => {
      clearTimeout(timer);
      ok(true);
    });
  });
}

/**
 * Starts the Cobaltnest service on a free loopback port over a fresh data
 * folder and resolves once it announces its address. With CBN_SERVICE_URL
 * set, the tests use that running service instead (a cluster started by
 * deploy/cluster, with the settings the tests need given to it there).
 */
export async function startService(options: StartServiceOptions = {}): Promise<RunningService> {
  const running = process.env.CBN_SERVICE_URL;
  if (running) return { origin: running.replace(/\/+$/, ''), dataDir: '', stop: () => Promise.resolve() };
  const bin = serviceBinary();
  if (!existsSync(bin)) {
    throw new Error(`${bin} does not exist: build the service first (make native)`);
  }
  const dataDir = mkdtempSync(join(tmpdir(), 'cbn-service-'));
  const args = ['--listen', '127.0.0.1:0', '--data', dataDir];
  if (options.web) args.push('--web', options.web);

  const child = spawn(bin, args, {
    env: { ...process.env, ...options.env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });

  let log = '';
  const origin = await new Promise<string>((ok, fail) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(new Error(`the service did not start within ${START_TIMEOUT_MS} ms:\n${log}`));
    }, START_TIMEOUT_MS);
    child.stderr?.setEncoding('utf8');
    child.stderr?.on('data', (chunk: string) => {
      // Keep only the tail for error messages; request lines keep coming.
      log = (log + chunk).slice(-8192);
      const m = /listening on (http:\/\/[^\s]+)/.exec(log);
      if (m?.[1]) {
        clearTimeout(timer);
        ok(m[1]);
      }
    });
    child.once('error', (err) => {
      clearTimeout(timer);
      fail(err);
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      fail(new Error(`the service exited (${code ?? signal}) before listening:\n${log}`));
    });
  }).catch((err: unknown) => {
    rmSync(dataDir, { recursive: true, force: true });
    throw err;
  });

  let stopped: Promise<void> | undefined;
  return {
    origin,
    dataDir,
    stop: () => {
      stopped ??= (async () => {
        child.kill('SIGTERM');
        if (!(await waitForExit(child, STOP_TIMEOUT_MS))) {
          child.kill('SIGKILL');
          await waitForExit(child, STOP_TIMEOUT_MS);
        }
        rmSync(dataDir, { recursive: true, force: true });
      })();
      return stopped;
    },
  };
}
