// The desktop test program under its own Xvfb, driven by a page script.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

/** The desktop test program: CBN_DESKTOP_TESTING_BIN, else the one in <repo>/build. */
export const desktopBin =
  process.env.CBN_DESKTOP_TESTING_BIN ?? resolve(__dirname, '../../../build/src/lib/cobaltnest-desktop-testing');
const has = (tool: string) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
export const desktopRunnable = existsSync(desktopBin) && has('xvfb-run');

export interface DesktopRun {
  lines: string[];
  code: number | null;
}

/** Runs the program once with HOME and the XDG folders under `home`; resolves when it has ended. */
export function runDesktop(home: string, env: Record<string, string>): Promise<DesktopRun> {
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x900x24', desktopBin], {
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

/** The page script's JSON answer, from the program's output. */
export function scriptResult(run: DesktopRun): unknown {
  const line = run.lines.find((l) => l.startsWith('CBN-TEST result ') || l.startsWith('CBN-TEST script-error '));
  if (!line?.startsWith('CBN-TEST result ')) throw new Error(`the page script failed:\n${run.lines.join('\n')}`);
  return JSON.parse(line.slice('CBN-TEST result '.length));
}
