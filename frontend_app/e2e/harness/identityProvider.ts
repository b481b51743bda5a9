import { spawn } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';

export interface RunningIdentityProvider {
  /** http://127.0.0.1:<port>, also its issuer. */
  origin: string;
  clientId: string;
  clientSecret: string;
  /** The service's environment for one provider "test" named `displayName`. */
  serviceEnv(displayName: string): Record<string, string>;
  stop(): Promise<void>;
}

/** The test OpenID provider (testIdentityProvider.mjs) on a free loopback port. */
export async function startIdentityProvider(): Promise<RunningIdentityProvider> {
  const clientId = 'cbn-e2e';
  const clientSecret = `secret-${Math.random().toString(36).slice(2)}`;
  const script = resolve(__dirname, 'testIdentityProvider.mjs');
  const child = spawn(process.execPath, [script, '--client-id', clientId, '--client-secret', clientSecret], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const origin = await new Promise<string>((ok, fail) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once('line', (line) => {
      const m = /^listening on (http:\/\/\S+)/.exec(line);
      if (m?.[1]) ok(m[1]);
      else fail(new Error(`the test provider said: ${line}`));
    });
    child.once('exit', (code) => fail(new Error(`the test provider exited (${code}) before listening`)));
  });
  return {
    origin,
    clientId,
    clientSecret,
    serviceEnv: (displayName) => ({
      CBN_OIDC_PROVIDERS: `test,${origin},${clientId},${displayName}`,
      CBN_OIDC_CLIENT_SECRET_TEST: clientSecret,
    }),
    stop: () =>
      new Promise((done) => {
        if (child.exitCode !== null) return done();
        child.once('exit', () => done());
        child.kill('SIGTERM');
      }),
  };
}
