// The support road both ways against the real service: a user writes from
// the lobby's inbox, the support tool (with the team's private key) reads
// and answers, and the user sees the answer and the unread count. Also the
// onboarding tour on a new account and the install button's use of the
// browser's install offer.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { ONBOARDING_STORE_KEY, THEME_STORE_KEY } from '../src/shell';
import { builtApp, registerEditorAccount, type EditorAccount } from './fixtures/editorAccount';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';
import { seedStorage, signedInState, storedState, TOUR_NEW, type StoredItem } from './fixtures/signedIn';

const run = promisify(execFile);
const TOOL = resolve(__dirname, '../../tools/cbn-support');

let service: RunningService;
let browser: Browser;
let keyDir: string;
let adminToken: string;
/** Set CBN_E2E_SHOTS to a folder to keep pictures of the inbox for a look. */
const shot = (page: Page, name: string) =>
  process.env.CBN_E2E_SHOTS ? page.screenshot({ path: `${process.env.CBN_E2E_SHOTS}/${name}.png` }) : Promise.resolve();

async function tool(...args: string[]): Promise<string> {
  const { stdout } = await run(TOOL, args, {
    env: {
      ...process.env,
      CBN_BUILD_DIR: keyDir,
      CBN_SUPPORT_SERVER: service?.origin ?? '',
      CBN_SUPPORT_KEY: join(keyDir, 'support-private.json'),
      CBN_SUPPORT_ADMIN_TOKEN: adminToken ?? '',
    },
  });
  return stdout;
}

beforeAll(async () => {
  keyDir = mkdtempSync(join(tmpdir(), 'cbn-support-keys-'));
  const made = await tool('keygen', '--out', keyDir);
  expect(made).toMatch(/fingerprint: [0-9a-f]{64}/);
  const token = await tool('token');
  adminToken = /token: +([0-9a-f]{64})/.exec(token)?.[1] ?? '';
  const sha = /sha256: +([0-9a-f]{64})/.exec(token)?.[1] ?? '';
  [service, browser] = await Promise.all([
    startService({
      web: builtApp(),
      env: {
        CBN_SUPPORT_PUBLIC_KEY: join(keyDir, 'support-public.json'),
        CBN_SUPPORT_ADMIN_TOKEN_SHA256: sha,
      },
    }),
    launchBrowser(),
  ]);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  if (keyDir) rmSync(keyDir, { recursive: true, force: true });
});

async function signedIn(
  account: EditorAccount,
  options: { theme?: 'dark' | 'light'; width?: number; tourDone?: boolean } = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    serviceWorkers: 'block',
    viewport: { width: options.width ?? 1280, height: 860 },
  });
  const stored: StoredItem[] = [
    signedInState(account),
    storedState(THEME_STORE_KEY, { mode: options.theme ?? 'dark' }),
  ];
  if (options.tourDone === false) stored.push(TOUR_NEW);
  await seedStorage(context, stored);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return { context, page };
}

async function openLobby(page: Page, account: EditorAccount): Promise<void> {
  await page.goto(`${service.origin}/vaults`);
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
}

describe('support inbox', () => {
  it('carries a message to the support tool and its answer back, counted as unread', async () => {
    const account = await registerEditorAccount(service.origin);
    const { context, page } = await signedIn(account);
    try {
      await openLobby(page, account);
      const bell = page.getByTestId('inbox-bell');
      await bell.click();
      const panel = page.getByRole('dialog', { name: 'Messages' });
      await panel.getByText('No messages yet. Use “New message” to reach support.').waitFor();
      await panel.getByRole('button', { name: 'New message' }).click();
      await panel.getByRole('button', { name: 'Feedback' }).click();
      await panel.getByPlaceholder('Subject').fill('Export question');
      await panel.getByPlaceholder('Write your message…').fill('How do I export **a map** as PDF?');
      // The default build pins no support key, so the composer does not claim end-to-end encryption.
      expect(await panel.getByTestId('inbox-e2e-note').textContent()).not.toContain('end-to-end');
      const created = page.waitForResponse((r) => r.url().endsWith('/api/messages') && r.request().method() === 'POST');
      await panel.getByRole('button', { name: 'Send', exact: true }).click();
      const sent = await created;
      expect(sent.status()).toBe(201);
      // Only ciphertext crossed the wire.
      expect(sent.request().postData()).not.toContain('Export question');
      await panel.getByRole('button', { name: /Export question/ }).waitFor();

      // The support side opens the thread with its private key and answers it.
      const listed = await tool('list');
      expect(listed).toContain(account.username);
      expect(listed).toContain('Export question');
      expect(listed).toContain('feedback');
      const threadId = /^([0-9a-f-]{36}) /m.exec(listed)?.[1] ?? '';
      const read = await tool('read', threadId);
      expect(read).toContain('Subject: Export question');
      expect(read).toContain('How do I export **a map** as PDF?');
      expect(await tool('reply', threadId, '--as', 'Dana', '--body', 'Use **Export → PDF** in the editor.')).toMatch(
        /^sent /,
      );

      // The bell counts the answer after the window regains the focus.
      await page.keyboard.press('Escape');
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await expect.poll(() => page.getByTestId('inbox-badge').textContent()).toBe('1');
      expect(await bell.getAttribute('aria-label')).toBe('Messages, 1 unread');

      await bell.click();
      await panel.getByRole('button', { name: /Export question/ }).click();
      await panel.getByText('Dana').waitFor();
      const answer = panel.locator('[data-sender="admin"] .message-markdown');
      expect(await answer.innerHTML()).toContain('<strong>Export → PDF</strong>');
      await expect.poll(async () => page.getByTestId('inbox-badge').count()).toBe(0);

      for (const theme of ['dark', 'light'] as const) {
        for (const width of [1280, 390]) {
          const view = await signedIn(account, { theme, width });
          await openLobby(view.page, account);
          await view.page.getByTestId('inbox-bell').click();
          const p = view.page.getByRole('dialog', { name: 'Messages' });
          await p.getByRole('button', { name: /Export question/ }).click();
          await p.getByText('Dana').waitFor();
          const box = await p.boundingBox();
          expect(box && box.x >= 0 && box.x + box.width <= width).toBe(true);
          await shot(view.page, `inbox-thread-${theme}-${width}`);
          await p.getByRole('button', { name: '← All messages' }).click();
          await p.getByRole('button', { name: 'New message' }).click();
          await shot(view.page, `inbox-compose-${theme}-${width}`);
          await view.context.close();
        }
      }
    } finally {
      await context.close();
    }
  });
});

describe('onboarding', () => {
  it('runs the tour through on a new account, from the lobby to the editor and back', async () => {
    const account = await registerEditorAccount(service.origin);
    const { context, page } = await signedIn(account, { tourDone: false });
    try {
      await openLobby(page, account);
      const card = (title: string) => page.getByRole('dialog', { name: title });
      await card('Start here').waitFor();
      // The dimmed page outside the card still takes the pointer: the settings button is what a press there hits.
      const settings = page.locator('[data-tour="settings-gear"]');
      const box = (await settings.boundingBox())!;
      expect(
        await settings.evaluate(
          (button, [x, y]) => button.contains(document.elementFromPoint(x!, y!)),
          [box.x + box.width / 2, box.y + box.height / 2],
        ),
      ).toBe(true);
      await card('Start here').getByRole('button', { name: 'Next' }).click();
      await card('Or import a file').getByRole('button', { name: 'Got it' }).click();

      await page.getByRole('button', { name: 'New', exact: true }).click();
      await page.getByRole('menuitem', { name: /Mind map/ }).click();
      await page.getByPlaceholder('Vault name...').fill('Tour map');
      await page.getByRole('button', { name: 'Create', exact: true }).click();
      await card('Add your first idea').getByRole('button', { name: 'Next' }).click();
      await card('Save your changes').getByRole('button', { name: 'Next' }).click();
      await page.getByTitle('Back to vaults').click();

      await card('Your account settings').getByRole('button', { name: 'Next' }).click();
      await card('Grid or table').getByRole('button', { name: 'Next' }).click();
      await card('Manage a vault').getByRole('button', { name: 'Next' }).click();
      await card('Customize a vault').getByRole('button', { name: "Got it, I'm done" }).click();
      await expect
        .poll(() => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '{}').state, ONBOARDING_STORE_KEY))
        .toMatchObject({ active: false, completed: true });
      expect(await page.locator('.cbn-tour').count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});

describe('install prompt', () => {
  it('keeps the browser’s install offer, shows it from the button and hides the button once accepted', async () => {
    const account = await registerEditorAccount(service.origin);
    const { context, page } = await signedIn(account, { theme: 'light' });
    try {
      await openLobby(page, account);
      await page.getByRole('button', { name: 'Settings', exact: true }).click();
      await page.getByRole('dialog', { name: 'Settings' }).waitFor();
      await page.getByRole('button', { name: 'Appearance' }).click();
      const install = page.getByRole('button', { name: 'Install app' });
      await install.waitFor();
      const suppressed = await page.evaluate(() => {
        const offer = new Event('beforeinstallprompt', { cancelable: true }) as Event & {
          prompt: () => Promise<void>;
          userChoice: Promise<{ outcome: string }>;
        };
        const seen = window as unknown as { __installPrompted: number };
        seen.__installPrompted = 0;
        offer.prompt = async () => {
          seen.__installPrompted += 1;
        };
        offer.userChoice = Promise.resolve({ outcome: 'accepted' });
        window.dispatchEvent(offer);
        return offer.defaultPrevented;
      });
      expect(suppressed).toBe(true);
      await install.click();
      await expect
        .poll(() => page.evaluate(() => (window as unknown as { __installPrompted: number }).__installPrompted))
        .toBe(1);
      await expect.poll(() => install.count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});

it('keeps the support private key readable by its owner only', () => {
  expect(statSync(join(keyDir, 'support-private.json')).mode & 0o777).toBe(0o600);
});
