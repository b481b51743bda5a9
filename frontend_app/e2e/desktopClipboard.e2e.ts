// The desktop window under Xvfb: a picture put on the X clipboard with
// xclip is pasted onto the selected node through the page bridge, and the
// service ends up holding it.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { MapNode } from '../src/map';
import { AUTH_STORE_KEY } from '../src/shell';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  storedDocument,
  type EditorAccount,
} from './fixtures/editorAccount';
import { startService, type RunningService } from './harness/service';

const run = promisify(execFile);

/** The desktop program with its test hooks: CBN_DESKTOP_BIN, else the build's. */
function desktopBinary(): string {
  return process.env.CBN_DESKTOP_BIN ?? resolve(__dirname, '../../build/src/lib/cobaltnest-desktop-testing');
}

let service: RunningService;
let account: EditorAccount;
let work: string;

beforeAll(async () => {
  if (!existsSync(desktopBinary())) throw new Error(`${desktopBinary()} does not exist: build the desktop first`);
  service = await startService({ web: builtApp(), env: { CBN_ALLOW_ORIGIN: 'cbn://app' } });
  account = await registerEditorAccount(service.origin);
  work = mkdtempSync(join(tmpdir(), 'cbn-desktop-clipboard-'));
});

afterAll(async () => {
  await service?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

// Page scripts the host runs as the body of an async function once the
// app has loaded (its test hook); __NAME__ marks a value filled in as JSON.

// First launch: the signed-in session goes into the page's own storage, as a sign-in leaves it.
const STORE_SESSION = `
localStorage.setItem('cobaltnest-auth', __AUTH__);
return { stored: localStorage.getItem('cobaltnest-auth') !== null };
`;

// Second launch: open the vault, unlock it, press Ctrl+V with the selected
// node and let the page take the X clipboard's picture through its bridge.
const PASTE_PICTURE = `
const waitFor = (find) =>
  new Promise((resolve) => {
    const hit = find();
    if (hit) return resolve(hit);
    const watcher = new MutationObserver(() => {
      const found = find();
      if (found) {
        watcher.disconnect();
        resolve(found);
      }
    });
    watcher.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
history.pushState({}, '', '/vaults/' + __VAULT__);
dispatchEvent(new PopStateEvent('popstate'));
const field = await waitFor(() => document.querySelector('input[placeholder="Enter your passphrase"]'));
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, __PASSWORD__);
field.dispatchEvent(new Event('input', { bubbles: true }));
const unlock = await waitFor(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Unlock'));
unlock.click();
await waitFor(() => document.querySelector('g[data-node="n1"]'));
const bridged = await window.__CBN_DESKTOP__.readClipboardImage();
window.dispatchEvent(new KeyboardEvent('keydown', { key: 'v', code: 'KeyV', ctrlKey: true, bubbles: true }));
const picture = await waitFor(() => document.querySelector('g[data-node="n1"] image.mm-node-image'));
await waitFor(() => document.querySelector('.mm-save-status__ok')?.textContent.includes('Saved'));
return {
  bridged: bridged && { width: bridged.width, height: bridged.height, bytes: bridged.rgba.length },
  href: picture.getAttribute('href').slice(0, 30),
};
`;

function script(name: string, source: string, values: Record<string, unknown>): string {
  let text = source;
  for (const [key, value] of Object.entries(values)) text = text.replaceAll(`__${key}__`, JSON.stringify(value));
  const out = join(work, name);
  writeFileSync(out, text);
  return out;
}

/** The two launches inside one X display that holds the clipboard picture. */
const INSIDE = `
set -u
work="$1"; bin="$2"; first="$3"; second="$4"
convert -size 90x60 xc:'#e11d48' -fill white -draw 'rectangle 20,15 70,45' "$work/clip.png"
xclip -selection clipboard -t image/png -i "$work/clip.png"
CBN_DESKTOP_TEST_SCRIPT="$first" "$bin" >"$work/first.txt" 2>&1 </dev/null
CBN_DESKTOP_TEST_SCRIPT="$second" "$bin" >"$work/second.txt" 2>&1 </dev/null
pkill -x -P $$ xclip 2>/dev/null
exit 0
`;

describe('the desktop clipboard picture', () => {
  it('is pasted onto the selected node with Ctrl+V through the bridge', async () => {
    const doc = mapDocument({ id: 'root', text: 'Desk', children: [{ id: 'n1', text: 'Board', children: [] }] });
    doc.view_state.selected_node_id = 'n1';
    const id = await createVault(account.keys, 'Desk', doc);
    const auth = JSON.stringify({
      state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
      version: 0,
    });
    const first = script('store-session.js', STORE_SESSION, { AUTH: auth });
    const second = script('paste-picture.js', PASTE_PICTURE, { VAULT: id, PASSWORD: account.password });
    writeFileSync(join(work, 'inside.sh'), INSIDE);
    const home = join(work, 'home');
    await run(
      'xvfb-run',
      ['-a', '-s', '-screen 0 1920x1080x24', 'bash', join(work, 'inside.sh'), work, desktopBinary(), first, second],
      {
        env: {
          ...process.env,
          HOME: home,
          XDG_DATA_HOME: join(home, 'data'),
          XDG_CONFIG_HOME: join(home, 'config'),
          XDG_CACHE_HOME: join(home, 'cache'),
          CBN_SERVICE_ORIGIN: service.origin,
          WAYLAND_DISPLAY: '',
        },
        timeout: 600_000,
      },
    );
    const result = (file: string) => {
      const out = readFileSync(join(work, file), 'utf8');
      const line = out.split('\n').find((l) => l.startsWith('CBN-TEST result '));
      if (!line) throw new Error(`${file} has no result:\n${out.slice(-3000)}`);
      return JSON.parse(line.slice('CBN-TEST result '.length)) as Record<string, unknown>;
    };
    expect(AUTH_STORE_KEY).toBe('cobaltnest-auth');
    expect(result('first.txt')).toEqual({ stored: true });
    const pasted = result('second.txt');
    expect(pasted.bridged).toEqual({ width: 90, height: 60, bytes: 90 * 60 * 4 });
    // A web view without a WebP encoder gets the JPEG steps instead, within the same budget.
    expect(String(pasted.href)).toMatch(/^data:image\/(webp|jpeg);base64,/);

    const node = (await storedDocument(account.keys, id)).document.root.children[0] as MapNode;
    expect(node.image).toMatchObject({ name: 'pasted-image.png', w: 64, h: 43 });
    expect(node.image!.thumb.length).toBeLessThanOrEqual(8192);
    const file = node.attachments?.find((a) => a.attachment_id === node.image?.attachment_id);
    expect(file).toMatchObject({ name: 'pasted-image.png', content_type: 'image/png' });
  });
});
