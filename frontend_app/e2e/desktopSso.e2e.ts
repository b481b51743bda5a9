// The desktop program under Xvfb signs in through single sign-on: the
// sign-in button opens the service's start address through the system's
// browser opener (here a stub registered as the default browser, which
// fetches the address and signs in at the test identity provider), the
// loopback callback brings the one-time code back, and the window shows the
// lobby.
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SERVER_URL_KEY } from '../src/api';
import { builtApp } from './fixtures/editorAccount';
import { startIdentityProvider, type RunningIdentityProvider } from './harness/identityProvider';
import { startService, type RunningService } from './harness/service';

const desktopBin =
  process.env.CBN_DESKTOP_TESTING_BIN ?? resolve(__dirname, '../../build/src/lib/cobaltnest-desktop-testing');
const stubBrowser = resolve(__dirname, 'harness/stubBrowser.mjs');
const has = (tool: string) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
const runnable = existsSync(desktopBin) && has('xvfb-run');

/** Runs the desktop program once under its own Xvfb; resolves with its output once it has ended. */
function runDesktop(home: string, env: Record<string, string>): Promise<{ lines: string[]; code: number | null }> {
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1080x24', desktopBin], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: join(home, 'run'),
      WAYLAND_DISPLAY: '',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines: string[] = [];
  createInterface({ input: child.stdout! }).on('line', (line) => lines.push(line));
  child.stderr!.resume();
  return new Promise((done) => child.once('exit', (code) => done({ lines, code })));
}

function scriptResult(lines: string[]): unknown {
  const line = lines.find((l) => l.startsWith('CBN-TEST result ') || l.startsWith('CBN-TEST script-error '));
  if (!line?.startsWith('CBN-TEST result ')) throw new Error(`the page script failed:\n${lines.join('\n')}`);
  return JSON.parse(line.slice('CBN-TEST result '.length));
}

/** Makes the stub the default browser of this home, the way a desktop records one. */
function installStubBrowser(home: string): void {
  const apps = join(home, 'data', 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'cbn-stub-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Stub browser',
      `Exec=${process.execPath} ${stubBrowser} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;',
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  mkdirSync(join(home, 'config'), { recursive: true });
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    [
      '[Default Applications]',
      'x-scheme-handler/http=cbn-stub-browser.desktop',
      'x-scheme-handler/https=cbn-stub-browser.desktop',
      '',
    ].join('\n'),
  );
}

const b64 = (n: number) => randomBytes(n).toString('base64');

/** A returning federated account: signed in once through the browser road and set up. */
async function enrolledFederatedAccount(service: string, subject: string, username: string): Promise<void> {
  const hop = async (address: string, init?: RequestInit) => {
    const res = await fetch(address, { redirect: 'manual', ...init });
    return { res, next: new URL(res.headers.get('location') ?? '', address).toString() };
  };
  const start = await hop(`${service}/api/oidc/test/start?client_state=${randomBytes(24).toString('hex')}`);
  const form = await (await fetch(start.next)).text();
  const request = /name="request" value="([^"]+)"/.exec(form)?.[1] ?? '';
  const decided = await hop(new URL('/authorize', start.next).toString(), {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ request, subject, decision: 'allow' }).toString(),
  });
  const back = await hop(decided.next);
  const fragment = new URLSearchParams(new URL(back.next).hash.slice(1));
  const enrolled = await fetch(`${service}/api/oidc/enrol`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${fragment.get('access_token')}` },
    body: JSON.stringify({
      username,
      argon2_salt: b64(16),
      argon2_params: { m_cost: 65536, t_cost: 3, p_cost: 4 },
      classical_public_key: b64(32),
      pq_public_key: b64(1184),
      classical_priv_encrypted: b64(60),
      pq_priv_encrypted: b64(2428),
    }),
  });
  if (enrolled.status !== 200) throw new Error(`enrolment failed: ${enrolled.status} ${await enrolled.text()}`);
}

let provider: RunningIdentityProvider;
let service: RunningService;
let work: string;

describe.skipIf(!runnable)('single sign-on from the desktop window', () => {
  beforeAll(async () => {
    provider = await startIdentityProvider();
    service = await startService({
      web: builtApp(),
      env: { CBN_ALLOW_ORIGIN: 'cbn://app', ...provider.serviceEnv('Test ID') },
    });
    work = mkdtempSync(join(tmpdir(), 'cbn-desktop-sso-'));
  });
  afterAll(async () => {
    await service?.stop();
    await provider?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('opens the provider in the system browser, takes the loopback callback and shows the lobby', async () => {
    const subject = `desk-${Date.now().toString(36)}`;
    const username = `desk_${Date.now().toString(36)}`;
    await enrolledFederatedAccount(service.origin, subject, username);

    const home = join(work, 'home');
    mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
    installStubBrowser(home);
    const browserLog = join(work, 'browser.log');
    const script = join(work, 'sign-in.js');
    writeFileSync(
      script,
      `const until = (find) => new Promise((resolve) => {
         const observer = new MutationObserver(() => {
           const found = find();
           if (found) { observer.disconnect(); resolve(found); }
         });
         const found = find();
         if (found) resolve(found);
         else observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
       });
       localStorage.setItem(${JSON.stringify(SERVER_URL_KEY)}, ${JSON.stringify(service.origin)});
       history.pushState({}, '', '/login');
       dispatchEvent(new PopStateEvent('popstate'));
       const button = await until(() =>
         [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Continue with Test ID'));
       button.click();
       const heading = await until(() =>
         location.pathname === '/vaults' &&
         [...document.querySelectorAll('h1, h2')].find((h) => h.textContent.trim() === 'Your Vaults'));
       const auth = JSON.parse(localStorage.getItem('cobaltnest-auth') ?? '{}').state ?? {};
       return { path: location.pathname, heading: heading.textContent.trim(), username: auth.username,
                signedIn: Boolean(auth.accessToken) };`,
    );
    const run = await runDesktop(home, {
      CBN_SERVICE_ORIGIN: service.origin,
      CBN_DESKTOP_TEST_SCRIPT: script,
      STUB_BROWSER_SUBJECT: subject,
      STUB_BROWSER_LOG: browserLog,
    });
    const visited = existsSync(browserLog) ? readFileSync(browserLog, 'utf8') : '';
    expect(scriptResult(run.lines), visited).toEqual({
      path: '/vaults',
      heading: 'Your Vaults',
      username,
      signedIn: true,
    });
    expect(run.code).toBe(0);
    // The opener got the start address with the loopback return, and the
    // stub reached the listener with a code.
    expect(visited).toMatch(
      /^GET http:\/\/127\.0\.0\.1:\d+\/api\/oidc\/test\/start\/[0-9a-f]{64}\?return_to=http%3A%2F%2F127\.0\.0\.1%3A\d+%2Fauth%2Fcallback$/m,
    );
    expect(visited).toMatch(/^GET http:\/\/127\.0\.0\.1:\d+\/auth\/callback\?code=[0-9a-f]{64}$/m);
  });
});
