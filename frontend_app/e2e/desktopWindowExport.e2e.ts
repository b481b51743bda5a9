// The desktop program under Xvfb: a map exported from the real editor goes
// through the real GTK save dialog, answered through the keyboard, and the
// file on disk holds exactly the bytes the page handed to the host.
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { MapNode } from '../src/map';
import { SERVER_URL_KEY } from '../src/api';
import { AUTH_STORE_KEY } from '../src/shell';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  type EditorAccount,
} from './fixtures/editorAccount';
import { startService, type RunningService } from './harness/service';

/** The desktop test program: CBN_DESKTOP_TESTING_BIN, else the one in <repo>/build. */
const desktopBin =
  process.env.CBN_DESKTOP_TESTING_BIN ?? resolve(__dirname, '../../build/src/lib/cobaltnest-desktop-testing');
const has = (tool: string) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
const runnable = existsSync(desktopBin) && has('xvfb-run') && has('xdotool');

interface DesktopRun {
  lines: string[];
  code: number | null;
}

/**
 * Runs the desktop program once under its own Xvfb with a page script; each
 * line it prints goes to `onLine` with the X display it runs on. Resolves
 * when the program has ended.
 */
function runDesktop(
  home: string,
  env: Record<string, string>,
  onLine: (line: string, display: { DISPLAY: string; XAUTHORITY: string }) => void = () => {},
): Promise<DesktopRun> {
  const child = spawn(
    'xvfb-run',
    [
      '-a',
      '-s',
      '-screen 0 1920x1080x24',
      'sh',
      '-c',
      'echo "CBN-DISPLAY $DISPLAY $XAUTHORITY"; exec "$0"',
      desktopBin,
    ],
    {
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
    },
  );
  const lines: string[] = [];
  let display = { DISPLAY: '', XAUTHORITY: '' };
  createInterface({ input: child.stdout! }).on('line', (line) => {
    lines.push(line);
    const shown = /^CBN-DISPLAY (\S+) (\S*)/.exec(line);
    if (shown) display = { DISPLAY: shown[1]!, XAUTHORITY: shown[2]! };
    onLine(line, display);
  });
  child.stderr!.resume();
  return new Promise((done) => child.once('exit', (code) => done({ lines, code })));
}

/** The page script's JSON answer, from the program's output. */
function scriptResult(run: DesktopRun): unknown {
  const line = run.lines.find((l) => l.startsWith('CBN-TEST result ') || l.startsWith('CBN-TEST script-error '));
  if (!line?.startsWith('CBN-TEST result ')) throw new Error(`the page script failed:\n${run.lines.join('\n')}`);
  return JSON.parse(line.slice('CBN-TEST result '.length));
}

// Waits in the page for what `find` looks for, re-checking on every change
// of the document (no timers).
const UNTIL = `
const until = (find) => new Promise((resolve) => {
  const observer = new MutationObserver(() => {
    const found = find();
    if (found) { observer.disconnect(); resolve(found); }
  });
  const found = find();
  if (found) resolve(found);
  else observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
});
const byText = (selector, text) => () =>
  [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
`;

let service: RunningService;
let account: EditorAccount;
let work: string;

const tree = (): MapNode => ({
  id: 'root',
  text: 'Quarterly review',
  children: [{ id: 'n1', text: 'Numbers a*b', notes: 'See the report', children: [] }],
});

describe.skipIf(!runnable)('the desktop window', () => {
  beforeAll(async () => {
    service = await startService({ web: builtApp(), env: { CBN_ALLOW_ORIGIN: 'cbn://app' } });
    account = await registerEditorAccount(service.origin);
    work = mkdtempSync(join(tmpdir(), 'cbn-desktop-export-'));
  });

  afterAll(async () => {
    await service?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('exports a map through the real save dialog and writes exactly the bytes the page made', async () => {
    const id = await createVault(account.keys, 'Roadmap – Q3', mapDocument(tree()));
    const home = join(work, 'home');
    mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
    const target = join(work, 'exported map.md');
    const hostEnv = { CBN_SERVICE_ORIGIN: service.origin };

    // First launch: the page stores the service address and the session's
    // tokens, as a sign-in would.
    const seed = join(work, 'seed.js');
    const auth = {
      state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
      version: 0,
    };
    writeFileSync(
      seed,
      `localStorage.setItem(${JSON.stringify(SERVER_URL_KEY)}, ${JSON.stringify(service.origin)});
       localStorage.setItem(${JSON.stringify(AUTH_STORE_KEY)}, ${JSON.stringify(JSON.stringify(auth))});
       return 'seeded';`,
    );
    expect(scriptResult(await runDesktop(home, { ...hostEnv, CBN_DESKTOP_TEST_SCRIPT: seed }))).toBe('seeded');

    // Second launch: open the map, unlock it, export it as Markdown; the
    // test answers the dialog once it is on the screen.
    const exporting = join(work, 'export.js');
    writeFileSync(
      exporting,
      `${UNTIL}
       history.pushState({}, '', '/vaults/${id}');
       dispatchEvent(new PopStateEvent('popstate'));
       const passphrase = await until(() => document.querySelector('input[placeholder="Enter your passphrase"]'));
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(passphrase, ${JSON.stringify(account.password)});
       passphrase.dispatchEvent(new Event('input', { bubbles: true }));
       (await until(byText('button', 'Unlock'))).click();
       await until(() => document.querySelector('.mm-root'));
       (await until(() => document.querySelector('button[data-label="Export"]'))).click();
       (await until(byText('[role="menuitem"]', 'Markdown (.md)'))).click();
       const toast = await until(() => {
         const shown = document.querySelector('.mm-shortcut-toast')?.textContent ?? '';
         return shown.includes(${JSON.stringify(target)}) ? shown : null;
       });
       return { toast };`,
    );
    const typed: string[] = [];
    const run = await runDesktop(home, { ...hostEnv, CBN_DESKTOP_TEST_SCRIPT: exporting }, (line, display) => {
      const dialog = /^CBN-TEST dialog-mapped kind=file-chooser xid=(\d+)/.exec(line);
      if (!dialog) return;
      const xdotool = (...args: string[]) =>
        spawnSync('xdotool', args, { env: { ...process.env, ...display }, stdio: 'ignore' });
      // No window manager under Xvfb: give the dialog the keyboard first.
      xdotool('windowfocus', '--sync', dialog[1]!);
      xdotool('key', '--clearmodifiers', 'ctrl+a');
      xdotool('type', '--delay', '2', target);
      xdotool('key', 'Return');
      typed.push(target);
    });

    expect(run.code).toBe(0);
    expect(typed).toEqual([target]);
    const result = scriptResult(run) as { toast: string };
    expect(result.toast).toContain(target);

    const body = run.lines.map((l) => /^CBN-TEST export-body bytes=(\d+) sha256=([0-9a-f]{64})$/.exec(l)).find(Boolean);
    expect(body, run.lines.join('\n')).toBeTruthy();
    const written = readFileSync(target);
    expect(written.length).toBe(Number(body![1]));
    expect(createHash('sha256').update(written).digest('hex')).toBe(body![2]);
    expect(written.toString('utf8')).toBe(
      ['# Roadmap – Q3', '', '- Quarterly review', '  - Numbers a\\*b', '      > See the report'].join('\n'),
    );
  });
});
