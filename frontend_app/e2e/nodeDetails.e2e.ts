// The colour and icon pickers and trays and the node detail dialogs, in the
// real editor against the service: what they set is stored and survives a
// reload. Set CBN_E2E_SHOTS to a folder to keep pictures of each for a look.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import type { MapNode } from '../src/map';
import { INTERFACE_STORE_KEY, THEME_STORE_KEY } from '../src/shell';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  storedDocument,
  type EditorAccount,
} from './fixtures/editorAccount';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';
import { seedStorage, signedInState, storedState, type StoredItem } from './fixtures/signedIn';

let service: RunningService;
let browser: Browser;
let account: EditorAccount;

const shot = (page: Page, name: string) =>
  process.env.CBN_E2E_SHOTS ? page.screenshot({ path: `${process.env.CBN_E2E_SHOTS}/${name}.png` }) : Promise.resolve();

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  account = await registerEditorAccount(service.origin);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

async function unlock(page: Page): Promise<void> {
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.locator('.mm-root').waitFor();
}

/** A signed-in tab on the vault, with the theme and the trays as given. */
async function openVault(
  id: string,
  options: { theme: 'light' | 'dark'; trays?: boolean },
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 800 } });
  const stored: StoredItem[] = [
    signedInState(account),
    storedState(THEME_STORE_KEY, { mode: options.theme, autosaveMode: 'change' }),
  ];
  if (options.trays) {
    stored.push([
      INTERFACE_STORE_KEY,
      JSON.stringify({
        state: {
          colourTrayEnabled: true,
          colourTrayPosition: 'top',
          iconTrayEnabled: true,
          iconTrayPosition: 'left',
          colourFavourites: ['#2563eb'],
        },
        version: 0,
      }),
    ]);
  }
  await seedStorage(context, stored);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${service.origin}/vaults/${id}`);
  await unlock(page);
  return { context, page };
}

const tree = (): MapNode => ({
  id: 'root',
  text: 'Plans',
  children: [
    { id: 'n1', text: 'Trip', children: [] },
    { id: 'n2', text: 'Budget', children: [] },
  ],
});

const toolbarButton = (page: Page, label: string) => page.locator(`.mm-toolbar button[data-label="${label}"]`);

async function selectNode(page: Page, id: string, extend = false): Promise<void> {
  await page
    .locator(`g[data-node="${id}"]`)
    .first()
    .click({ modifiers: extend ? ['Control'] : [] });
}

/** The service holds a document for which `check` holds; each autosave stores the latest edits. */
async function storedNode(id: string, nodeId: string): Promise<MapNode | undefined> {
  const { document } = await storedDocument(account.keys, id);
  return (document.root.children as MapNode[]).find((n) => n.id === nodeId);
}

describe('node details against the service', () => {
  it('sets a colour, an icon, dates, labels, a web link and a vault link through their controls, all kept after a reload', async () => {
    const other = await createVault(account.keys, 'Garden notebook', mapDocument(tree()));
    const id = await createVault(account.keys, 'Details', mapDocument(tree()));
    const { context, page } = await openVault(id, { theme: 'dark' });
    try {
      // Colour, for two nodes at once: the picker closes on a choice.
      await selectNode(page, 'n1');
      await selectNode(page, 'n2', true);
      await toolbarButton(page, 'Colour').click();
      await page.getByRole('button', { name: 'Blue #2563eb' }).click();
      await page.locator('.mm-color-picker-v2').waitFor({ state: 'detached' });

      // An icon: the picker stays open, Escape in its field closes it.
      await selectNode(page, 'n1');
      await toolbarButton(page, 'Icons').click();
      await page.locator('.mm-icon-picker').getByRole('button', { name: 'Star', exact: true }).click();
      await page.locator('.mm-icon-picker', { hasText: '(1 selected)' }).waitFor();
      await page.locator('.mm-icon-search').press('Escape');
      await page.locator('.mm-icon-picker').waitFor({ state: 'detached' });

      await toolbarButton(page, 'Dates').click();
      await page.getByLabel('Start date').fill('2026-12-20T09:30');
      await page.locator('.mm-date-dialog').getByRole('button', { name: 'Save' }).click();
      await page.locator('.mm-date-dialog').waitFor({ state: 'detached' });

      await toolbarButton(page, 'Tags').click();
      await page.getByPlaceholder('Add label…').fill('Work ');
      await page.getByPlaceholder('Add label…').press('Enter');
      await page.locator('.mm-tag-chip', { hasText: 'work' }).waitFor();
      await page.locator('.mm-tag-dialog').getByRole('button', { name: 'Close' }).click();

      // A script link is refused in the dialog; a web link is added.
      await toolbarButton(page, 'URL').click();
      const urlField = page.locator('.mm-web-link-dialog input[type="url"]');
      await urlField.fill('javascript:alert(1)');
      await page.getByRole('alert').filter({ hasText: 'cannot be added' }).waitFor();
      expect(await page.getByRole('button', { name: 'Add URL' }).isDisabled()).toBe(true);
      await urlField.fill('https://example.com/docs');
      await page.getByPlaceholder('Display text').fill('Docs');
      await page.getByRole('button', { name: 'Add URL' }).click();
      await page.locator('.mm-web-link-dialog').waitFor({ state: 'detached' });

      await toolbarButton(page, 'Link').click();
      await page.locator('.mm-vault-link-item', { hasText: 'Garden notebook' }).click();
      await page.locator('.mm-vault-link-dialog').waitFor({ state: 'detached' });

      await expect.poll(async () => (await storedNode(id, 'n1'))?.link?.id, { interval: 500 }).toBe(other);
      const expectKept = (n1: MapNode | undefined, n2: MapNode | undefined) => {
        expect(n1?.color).toBe('#2563eb');
        expect(n2?.color).toBe('#2563eb');
        expect(n1?.icons).toEqual(['Star']);
        expect(n1?.startDate).toBe('2026-12-20T09:30');
        expect(n1?.endDate).toBeNull();
        expect(n1?.tags).toEqual(['work']);
        expect(n1?.urls).toEqual([{ url: 'https://example.com/docs', label: 'Docs' }]);
        expect(n1?.link).toEqual({ type: 'vault', id: other, label: 'Garden notebook' });
      };
      expectKept(await storedNode(id, 'n1'), await storedNode(id, 'n2'));

      // After a reload the editor shows them again from the stored document.
      await page.reload();
      await unlock(page);
      await selectNode(page, 'n1');
      await page.locator('g[data-node="n1"] .mm-url-link', { hasText: 'Docs' }).waitFor();
      await toolbarButton(page, 'Tags').click();
      await page.locator('.mm-tag-chip', { hasText: 'work' }).waitFor();
      expectKept(await storedNode(id, 'n1'), await storedNode(id, 'n2'));
    } finally {
      await context.close();
    }
  });

  it.each(['light', 'dark'] as const)('shows every tray and dialog in the %s theme', async (theme) => {
    await createVault(account.keys, 'Shelf', mapDocument(tree()));
    const id = await createVault(account.keys, `Look ${theme}`, mapDocument(tree()));
    const { context, page } = await openVault(id, { theme, trays: true });
    try {
      await page.locator('.mm-tray[aria-label="Colour tray"]').waitFor();
      await page.locator('.mm-tray[aria-label="Icon tray"]').waitFor();
      await selectNode(page, 'n1');
      // A tray click colours the node at once, and the toolbar's swatch follows.
      await page.locator('.mm-tray-swatch[title="#16a34a"]').click();
      await expect
        .poll(() => page.locator('.mm-tb-btn[data-label="Colour"] .mm-colour-swatch').getAttribute('style'))
        .toContain('rgb(22, 163, 74)');
      await page.locator('.mm-tray-icon[title="Flag"]').click();
      await page.locator('.mm-tray-icon.is-active[title="Flag"]').waitFor();
      await shot(page, `trays-${theme}`);

      await toolbarButton(page, 'Colour').click();
      await page.locator('.mm-color-picker-v2 .mm-cp-default:focus').waitFor();
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowRight');
      await page.locator('.mm-cp-tooltip', { hasText: '#b91c1c' }).waitFor();
      await shot(page, `colour-picker-${theme}`);
      await page.keyboard.press('Escape');
      await page.locator('.mm-color-picker-v2').waitFor({ state: 'detached' });

      await toolbarButton(page, 'Icons').click();
      await page.locator('.mm-icon-search:focus').waitFor();
      await page.keyboard.type('ar');
      await shot(page, `icon-picker-${theme}`);
      await page.keyboard.press('Escape');

      await toolbarButton(page, 'Dates').click();
      await page.getByLabel('Start date').fill('2026-12-20T09:30');
      await shot(page, `date-dialog-${theme}`);
      await page.getByRole('button', { name: 'Cancel' }).click();

      await toolbarButton(page, 'URL').click();
      await page.locator('.mm-web-link-dialog input[type="url"]').fill('https://example.com');
      await page.getByPlaceholder('Display text').fill('Example');
      await page.getByRole('button', { name: 'Add URL' }).click();
      await toolbarButton(page, 'URL').click();
      await page.locator('.mm-url-row', { hasText: 'Example' }).waitFor();
      await shot(page, `url-dialog-${theme}`);
      await page.getByRole('button', { name: 'Cancel' }).click();

      await toolbarButton(page, 'Tags').click();
      await page.getByPlaceholder('Add label…').fill('travel');
      await page.getByPlaceholder('Add label…').press('Enter');
      await page.locator('.mm-tag-chip', { hasText: 'travel' }).waitFor();
      await shot(page, `labels-dialog-${theme}`);
      await page.locator('.mm-tag-dialog').getByRole('button', { name: 'Close' }).click();

      await toolbarButton(page, 'Link').click();
      await page.locator('.mm-vault-link-item', { hasText: 'Shelf' }).first().waitFor();
      await shot(page, `vault-link-dialog-${theme}`);
      await page.getByRole('button', { name: 'Cancel' }).click();
    } finally {
      await context.close();
    }
  });
});
