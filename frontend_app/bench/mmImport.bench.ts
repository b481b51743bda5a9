// A generated 50,000-node Freeplane ".mm" file imported in the lobby of the
// built app against the local service, in Chromium: time from the file
// chosen to the imported map's first frame painted in the editor (reading,
// sealing, storing, opening and drawing); then one edit and a save of the
// map, from the click on Save to "All changes saved" (building the
// document, sealing, storing, reading the record back), with the longest
// stall of the page meanwhile. Prints the figures beside their goals.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { SERVER_URL_KEY } from '../src/api';
import { AUTH_STORE_KEY } from '../src/shell';
import { builtApp, registerEditorAccount, type EditorAccount } from '../e2e/fixtures/editorAccount';
import { launchBrowser } from '../e2e/harness/browser';
import { startService, type RunningService } from '../e2e/harness/service';

const NODES = 50_000;
const GOAL = '2 s';
const SAVE_GOAL = '300 ms';
const RUNS = Number(process.env.CBN_BENCH_RUNS ?? 3);

/** Branches of eight children a node, five levels deep, under one root, a note on every tenth node. */
function generatedMm(count: number): string {
  let made = 0;
  const parts: string[] = ['<map version="freeplane 1.9.13">'];
  const open = () => {
    made += 1;
    parts.push(
      `<node TEXT="Node ${made} of the plan" ID="ID_${made}" CREATED="1700000000000" MODIFIED="1700000000000">`,
    );
    if (made % 10 === 0) {
      parts.push(
        `<richcontent TYPE="NOTE"><html><head></head><body><p>Note ${made} with <b>bold</b> words</p></body></html></richcontent>`,
      );
    }
  };
  const branch = (depth: number): void => {
    open();
    for (let i = 0; i < (depth < 5 ? 8 : 0) && made < count; i += 1) branch(depth + 1);
    parts.push('</node>');
  };
  open();
  while (made < count) branch(1);
  parts.push('</node>', '</map>');
  return parts.join('\n');
}

let service: RunningService;
let account: EditorAccount;
let dir: string;
let file: string;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'cbn-mm-bench-'));
  file = join(dir, 'generated.mm');
  writeFileSync(file, generatedMm(NODES));
  service = await startService({ web: builtApp() });
  account = await registerEditorAccount(service.origin);
}, 600_000);

afterAll(async () => {
  await service?.stop();
  rmSync(dir, { recursive: true, force: true });
});

// Runs in the page: clicks Save and times it to the saved look, beside the
// longest gap between timer turns (what the page could not answer meanwhile).
const TIMED_SAVE = `new Promise((resolve) => {
  const button = document.querySelector('button.mm-save-btn');
  let longest = 0;
  let last = performance.now();
  let on = true;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (on) setTimeout(tick, 0);
  };
  const start = performance.now();
  new MutationObserver((_, observer) => {
    if (!button.classList.contains('mm-save-btn--ok')) return;
    observer.disconnect();
    on = false;
    resolve({ save: performance.now() - start, stall: longest });
  }).observe(button, { attributes: true, attributeFilter: ['class'] });
  setTimeout(tick, 0);
  button.click();
})`;

it(`import of a generated ${NODES}-node .mm, and a save of it`, async () => {
  const times: number[] = [];
  const saves: number[] = [];
  const stalls: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const browser = await launchBrowser();
    try {
      const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 860 } });
      const auth = JSON.stringify({
        state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
        version: 0,
      });
      await context.addInitScript(
        ([serverKey, origin, authKey, value]) => {
          localStorage.setItem(serverKey, origin);
          localStorage.setItem(authKey, value);
        },
        [SERVER_URL_KEY, service.origin, AUTH_STORE_KEY, auth] as const,
      );
      const page = await context.newPage();
      await page.goto(`${service.origin}/vaults`);
      await page.getByPlaceholder('Enter your passphrase').fill(account.password);
      await page.getByRole('button', { name: 'Unlock', exact: true }).click();
      await page.locator('input[data-import-format="mm"]').waitFor({ state: 'attached' });
      await page.locator('input[placeholder="Enter your passphrase"]').waitFor({ state: 'detached' });
      await page.evaluate(() => {
        const w = window as unknown as { __bench: { chosen?: number; drawn?: number } };
        w.__bench = {};
        document.addEventListener('change', () => (w.__bench.chosen ??= performance.now()), true);
        const observer = new MutationObserver(() => {
          if (!document.querySelector('g.mm-nodes > g')) return;
          observer.disconnect();
          // Painted once the frame after it begins.
          requestAnimationFrame(() => requestAnimationFrame(() => (w.__bench.drawn = performance.now())));
        });
        observer.observe(document.body, { childList: true, subtree: true });
      });
      await page.locator('input[data-import-format="mm"]').setInputFiles(file);
      await page.waitForFunction(
        () => (window as unknown as { __bench: { drawn?: number } }).__bench.drawn !== undefined,
        undefined,
        { timeout: 300_000 },
      );
      const t = (await page.evaluate(
        () => (window as unknown as { __bench: { chosen: number; drawn: number } }).__bench,
      )) as { chosen: number; drawn: number };
      times.push(t.drawn - t.chosen);

      // One edit (the root's checkbox), then the save.
      await page.locator('g[data-node="root"]').click();
      await page.keyboard.press('c');
      await page.locator('button.mm-save-btn.mm-save-btn--dirty').waitFor();
      const saved = (await page.evaluate(TIMED_SAVE)) as { save: number; stall: number };
      saves.push(saved.save);
      stalls.push(saved.stall);
    } finally {
      await browser.close();
    }
  }
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;
  const row = (label: string, ms: number, goal = '') =>
    `  ${label.padEnd(50)} ${ms.toFixed(0).padStart(7)} ms${goal ? `   (goal ${goal})` : ''}`;
  console.log(
    [
      `\n.mm import, ${NODES} nodes (a note on every tenth), median of ${RUNS}:`,
      row('file chosen to the map painted in the editor', median(times), GOAL),
      row('save: Save clicked to all changes saved', median(saves), SAVE_GOAL),
      row('  the longest stall of the page meanwhile', median(stalls)),
    ].join('\n'),
  );
}, 1_200_000);
