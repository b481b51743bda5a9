// The vault lobby with 200 vaults against the local service: the list road
// (list and storage together, every title and note opened) under Node, and
// in Chromium the time from the click on Unlock (the key derivation
// included, as the user waits for it) to a painted, usable grid (its first
// screen of cards, then all 200), to every share list answered and the share
// badges painted (10 vaults have a share), with the pictures after it; then
// clearing a search that showed one card: until all 200 are painted again,
// and the longest the page went without a frame. Also counts how many
// per-vault requests (shares, attachments, downloads) the service saw at
// once: the share lists go to the browser all together, and it sends no more
// than its connections allow. Prints figures only.
import { afterAll, beforeAll, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { attachmentsApi, mindmapsApi } from '../src/api';
import { encryptTitle, textToBytes } from '../src/crypto';
import type { MapNode } from '../src/map';
import { AUTH_STORE_KEY } from '../src/shell';
import { countVaultContent, renderVaultPreviewSvg, uploadVaultPreviews } from '../src/vault/meta';
import { buildVaultRows } from '../src/lobby/vaultRows';
import { PER_VAULT_CONCURRENCY } from '../src/lobby/runLimited';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  type EditorAccount,
} from '../e2e/fixtures/editorAccount';
import { launchBrowser } from '../e2e/harness/browser';
import { startService, type RunningService } from '../e2e/harness/service';

const GOAL_MS = 500;
const FROM_CLICK_GOAL_MS = 1500;
const CLEAR_GOAL = '50 ms (no long task)';
const VAULTS = 200;
/** Vaults that get lobby pictures; the rest show the empty frame. */
const WITH_PICTURES = 40;
/** Vaults with a share export, spread over the list: the filter card and their badges show once every list is read. */
const WITH_SHARES = 10;
const RUNS = Number(process.env.CBN_BENCH_RUNS ?? 3);

const row = (label: string, value: string, goal = '') =>
  console.log(`  ${label.padEnd(58)} ${value.padStart(10)}${goal}`);
const ms = (v: number) => `${v.toFixed(1)} ms`;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
}

function smallTree(title: string, i: number): MapNode {
  return {
    id: 'root',
    text: title,
    children: Array.from({ length: 3 + (i % 4) }, (_, k) => ({
      id: `n${k}`,
      text: `Branch ${k}`,
      children: [{ id: `n${k}a`, text: 'Leaf', children: [] }],
    })),
  };
}

let service: RunningService;
let browser: Browser;
let account: EditorAccount;

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  account = await registerEditorAccount(service.origin);
  const ids: string[] = [];
  for (let i = 0; i < VAULTS; i += 1) {
    const title = `Vault ${String(i + 1).padStart(3, '0')}`;
    ids.push(await createVault(account.keys, title, mapDocument(smallTree(title, i))));
  }
  await Promise.all(
    ids.slice(0, 60).map(async (id, i) =>
      mindmapsApi.updateMeta(id, {
        vault_labels: [`label${i % 5}`],
        vault_note_encrypted: await encryptTitle(`Note ${i}`, account.keys.masterKey),
      }),
    ),
  );
  for (const [i, id] of ids.slice(0, WITH_PICTURES).entries()) {
    await uploadVaultPreviews(
      id,
      { root: smallTree(`Vault ${i + 1}`, i), image_sizes: { S: 64, M: 128, L: 256 } },
      account.keys,
      {
        api: attachmentsApi,
        render: async (doc, theme) => ({
          bytes: textToBytes(renderVaultPreviewSvg(doc, theme, 640, 360)) as Uint8Array<ArrayBuffer>,
          contentType: 'image/svg+xml',
          stats: countVaultContent(doc.root),
        }),
      },
    );
  }
  for (let i = 0; i < WITH_SHARES; i += 1) {
    await attachmentsApi.createShare(ids[(i * VAULTS) / WITH_SHARES + 7] as string, {
      name: `Share ${i}`,
      scope: 'map',
      include_attachments: false,
      content_type: 'application/octet-stream',
      size_bytes: 64,
      encryption_meta: {},
    });
  }
}, 600_000);

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

it(`lobby with ${VAULTS} vaults`, async () => {
  console.log(`\nVault lobby, ${VAULTS} vaults (${WITH_PICTURES} with pictures), median of ${RUNS}:`);

  const road: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const t0 = performance.now();
    const [list] = await Promise.all([mindmapsApi.list(), mindmapsApi.getStorage()]);
    await buildVaultRows(list, { masterKey: account.keys.masterKey, localMode: false, localVaults: {} });
    road.push(performance.now() - t0);
  }
  row('list + storage + open 200 titles and notes (Node)', ms(median(road)), `   (goal ${GOAL_MS} ms)`);

  const toGrid: number[] = [];
  const toFirstScreen: number[] = [];
  const toPictures: number[] = [];
  const toBadges: number[] = [];
  const toBadgesShown: number[] = [];
  const clearing: number[] = [];
  const clearingFrame: number[] = [];
  let peak = 0;
  for (let run = 0; run < RUNS; run += 1) {
    const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 860 } });
    const auth = JSON.stringify({
      state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
      version: 0,
    });
    await context.addInitScript(
      ([key, value]) => {
        localStorage.setItem(key, value);
        // Every per-vault request is timed: the default buffer keeps only 250.
        performance.setResourceTimingBufferSize(5000);
      },
      [AUTH_STORE_KEY, auth] as const,
    );
    const page = await context.newPage();

    await page.goto(`${service.origin}/vaults`);
    await page.getByPlaceholder('Enter your passphrase').fill(account.password);
    // The clock starts at the click on Unlock: the user waits for the key derivation too.
    await page.evaluate(() => {
      const w = window as unknown as { __lobby: { keys?: number; grid?: number; pictures?: number } };
      w.__lobby = {};
      document.addEventListener(
        'click',
        (e) => {
          const button = (e.target as Element | null)?.closest('button');
          if (button?.textContent?.trim() === 'Unlock') w.__lobby.keys ??= performance.now();
        },
        true,
      );
      const observer = new MutationObserver(() => {
        const now = performance.now();
        const spin = document.querySelector('.cbn-lobby__loading');
        const l = w.__lobby as Record<string, number | undefined>;
        if (spin && l.spinOn === undefined) l.spinOn = now;
        if (!spin && l.spinOn !== undefined && l.spinOff === undefined) l.spinOff = now;
        const cards = document.querySelectorAll('.cbn-vault-card').length;
        if (w.__lobby.keys !== undefined && l.firstScreen === undefined && cards >= 8) {
          l.firstScreen = -1;
          requestAnimationFrame(() => requestAnimationFrame(() => (l.firstScreen = performance.now())));
        }
        if (w.__lobby.keys !== undefined && w.__lobby.grid === undefined && l.allCards === undefined && cards >= 200) {
          l.allCards = -1;
          requestAnimationFrame(() => requestAnimationFrame(() => (w.__lobby.grid = performance.now())));
        }
        // The filter card and the cards' badges come from the same counts, in the same render.
        if (w.__lobby.keys !== undefined && l.badges === undefined && document.querySelector('.cbn-filter-card')) {
          l.badges = -1;
          requestAnimationFrame(() => requestAnimationFrame(() => (l.badges = performance.now())));
        }
        if (
          w.__lobby.grid !== undefined &&
          w.__lobby.pictures === undefined &&
          document.querySelectorAll('.cbn-preview__img').length >= 40
        ) {
          w.__lobby.pictures = performance.now();
        }
        if (w.__lobby.pictures !== undefined && l.badges !== undefined) observer.disconnect();
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.waitForFunction(
      () => {
        const w = window as unknown as { __lobby: { pictures?: number; badges?: number } };
        return w.__lobby.pictures !== undefined && w.__lobby.badges !== undefined && w.__lobby.badges > 0;
      },
      undefined,
      { timeout: 120_000 },
    );
    const marks = await page.evaluate(
      () =>
        (
          window as unknown as {
            __lobby: { keys: number; grid: number; pictures: number; firstScreen: number; badges: number };
          }
        ).__lobby,
    );
    toGrid.push(marks.grid - marks.keys);
    toFirstScreen.push(marks.firstScreen - marks.keys);
    if (process.env.CBN_BENCH_TRACE) {
      console.log('  trace', JSON.stringify(marks));
      const entries = await page.evaluate(() =>
        performance
          .getEntriesByType('resource')
          .filter((e) => e.name.includes('/api/') && !/\/mindmaps\/[^/]+\/(shares|attachments)/.test(e.name))
          .map(
            (e) =>
              `${e.name.replace(/^.*\/api/, '')} ${e.startTime.toFixed(0)}-${(e as PerformanceResourceTiming).responseEnd.toFixed(0)}`,
          ),
      );
      console.log(entries.join('\n'));
    }
    toPictures.push(marks.pictures - marks.keys);
    toBadgesShown.push(marks.badges - marks.keys);
    // The badges come with the last share list answered.
    await page.waitForFunction(
      (count) =>
        performance.getEntriesByType('resource').filter((e) => /\/mindmaps\/[^/]+\/shares$/.test(e.name)).length >=
        count,
      VAULTS,
      { timeout: 120_000 },
    );
    const sharesAnswered = await page.evaluate(() =>
      Math.max(
        ...performance
          .getEntriesByType('resource')
          .filter((e) => /\/mindmaps\/[^/]+\/shares$/.test(e.name))
          .map((e) => (e as PerformanceResourceTiming).responseEnd),
      ),
    );
    toBadges.push(sharesAnswered - marks.keys);
    // What the service saw at once: requests from the moment they went on a connection to their answer's end.
    const onWire = await page.evaluate(() => {
      const edges: [number, number][] = [];
      for (const e of performance.getEntriesByType('resource') as PerformanceResourceTiming[]) {
        if (!/\/api\/mindmaps\/[^/]+\/(shares|attachments)/.test(e.name) || e.requestStart === 0) continue;
        edges.push([e.requestStart, 1], [e.responseEnd, -1]);
      }
      edges.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
      let open = 0;
      let most = 0;
      for (const [, step] of edges) most = Math.max(most, (open += step));
      return most;
    });
    peak = Math.max(peak, onWire);
    await page.getByPlaceholder('Search by name, note or label…').fill('Vault 200');
    await page.locator('.cbn-vault-card').nth(1).waitFor({ state: 'detached' });
    const cleared = await page.evaluate(async () => {
      const frame = () => new Promise<number>((r) => requestAnimationFrame(r));
      const start = performance.now();
      (document.querySelector('.cbn-search__clear') as HTMLButtonElement).click();
      // The longest the page went without a frame while the cards came back.
      let last = start;
      let longest = 0;
      for (let i = 0; i < 600 && document.querySelectorAll('.cbn-vault-card').length !== 200; i += 1) {
        const now = await frame();
        longest = Math.max(longest, now - last);
        last = now;
      }
      await frame();
      const painted = await frame();
      longest = Math.max(longest, painted - last);
      if (document.querySelectorAll('.cbn-vault-card').length !== 200) throw new Error('search not cleared');
      return { total: painted - start, longest };
    });
    clearing.push(cleared.total);
    clearingFrame.push(cleared.longest);
    await context.close();
  }
  row(
    'Unlock click to a painted first screen of cards (Chromium)',
    ms(median(toFirstScreen)),
    `   (goal ${FROM_CLICK_GOAL_MS} ms)`,
  );
  row('Unlock click to every share list answered', ms(median(toBadges)));
  row('Unlock click to the share badges painted', ms(median(toBadgesShown)), `   (goal ${FROM_CLICK_GOAL_MS} ms)`);
  row('Unlock click to all 200 cards painted (Chromium)', ms(median(toGrid)));
  row('Unlock click to 40 pictures shown (Chromium)', ms(median(toPictures)));
  row('clearing the search: 1 card to 200 painted', ms(median(clearing)));
  row('clearing the search: longest time without a frame', ms(median(clearingFrame)), `   (goal ${CLEAR_GOAL})`);
  row('most per-vault requests the service saw at once', `${peak}`, `   (pictures' gate ${PER_VAULT_CONCURRENCY})`);
});
