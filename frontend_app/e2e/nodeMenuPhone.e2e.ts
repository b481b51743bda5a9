// The node context menu (right click, and a long press on a touch screen)
// and the phone layout, in Chromium: the real editor page against the
// service for what this editor does itself, and the key fixture with
// stand-ins for the trays' and detail dialogs' operations.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, BrowserContextOptions, CDPSession, Locator, Page } from 'playwright-core';
import { THEME_STORE_KEY } from '../src/shell';
import type { MapNode } from '../src/map';
import {
  builtApp,
  createVault,
  mapDocument,
  mapSaved,
  registerEditorAccount,
  storedDocument,
  type EditorAccount,
} from './fixtures/editorAccount';
import { afterPageTimer, launchBrowser } from './harness/browser';
import { DOUBLE_TAP_MS } from '../src/editor/canvas/constants';
import { startService, type RunningService } from './harness/service';
import { startFixtureServer } from './harness/fixtureServer';
import type { RunningServer } from './harness/staticServer';
import { seedStorage, signedInState, storedState } from './fixtures/signedIn';

let service: RunningService;
let vite: RunningServer;
let browser: Browser;
let account: EditorAccount;
// Pictures of the menu and the phone layout in both themes, for a person to look at.
const shots = process.env.CBN_E2E_SHOTS ?? join(tmpdir(), 'cbn-node-menu-shots');
const shot = (page: Page, name: string) => page.screenshot({ path: join(shots, `${name}.png`) });

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  [service, vite, browser] = await Promise.all([
    startService({ web: builtApp() }),
    startFixtureServer(),
    launchBrowser(),
  ]);
  account = await registerEditorAccount(service.origin);
});

afterAll(async () => {
  await browser?.close();
  await vite?.close();
  await service?.stop();
});

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

const n = (id: string, text: string, extra: Partial<MapNode> = {}, children: MapNode[] = []): MapNode => ({
  id,
  text,
  children,
  ...extra,
});

/** A signed-in tab in a theme, saving only when asked; the page asks for the passphrase. */
async function signedIn(
  theme: 'dark' | 'light',
  options: BrowserContextOptions,
  autosaveMode: 'never' | 'change' = 'never',
): Promise<BrowserContext> {
  const context = await browser.newContext({ serviceWorkers: 'block', ...options });
  await seedStorage(context, [signedInState(account), storedState(THEME_STORE_KEY, { mode: theme, autosaveMode })]);
  return context;
}

async function openVault(context: BrowserContext, id: string): Promise<Page> {
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${service.origin}/vaults/${id}`);
  await unlock(page);
  return page;
}

async function unlock(page: Page): Promise<void> {
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.locator('.mm-root').waitFor();
  await page.locator('g[data-node="root"]').first().waitFor();
}

const nodeG = (page: Page, id: string) => page.locator(`g[data-node="${id}"]`).first();
const menuBox = (page: Page) => page.locator('.mm-context-menu');
const entry = (page: Page, label: string) =>
  menuBox(page).locator(`.mm-context-menu__item:has(.mm-context-menu__label:text-is("${label}"))`);
const menuLabels = (page: Page) =>
  menuBox(page)
    .locator('.mm-context-menu__item .mm-context-menu__label, .mm-context-menu__presets > .mm-context-menu__label')
    .allTextContents();

/** The menu has been measured and placed (it stays hidden until then) and has finished sliding in. */
async function menuSettled(page: Page): Promise<void> {
  await page.waitForFunction(
    () => document.querySelector('.mm-context-menu')?.getAttribute('style')?.includes('visibility') === false,
  );
  await menuBox(page).evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)).then(() => undefined));
}

async function openMenu(page: Page, nodeId: string): Promise<void> {
  await nodeG(page, nodeId).click({ button: 'right' });
  await menuSettled(page);
}

/** Right click on a node and choose an entry; the menu closes. */
async function choose(page: Page, nodeId: string, label: string): Promise<void> {
  await openMenu(page, nodeId);
  await entry(page, label).click();
  await menuBox(page).waitFor({ state: 'detached' });
}

/** Types a node's text into the field an edit opened (in place, or the phone's sheet) and commits it. */
async function typeText(field: Locator, text: string): Promise<void> {
  await field.waitFor();
  await field.page().waitForFunction(() => document.activeElement?.tagName === 'TEXTAREA');
  await field.fill(text);
  await field.press('Enter');
  await field.waitFor({ state: 'detached' });
}

const inPlaceField = (page: Page) => page.locator('textarea.mm-edit-textarea');

async function saveAndWait(page: Page, saveButton: Locator): Promise<void> {
  await saveButton.click();
  await mapSaved(page);
}

function walk(node: MapNode, visit: (node: MapNode, parent: MapNode | null) => void, parent: MapNode | null = null) {
  visit(node, parent);
  for (const child of node.children) walk(child, visit, node);
}

const menuTree = () =>
  mapDocument(
    n('root', 'Road trip', {}, [
      n('n1', 'Route', {}, [n('n1a', 'Coast')]),
      n('n2', 'Packing', { side: 'left' }),
      n('n3', 'Budget', { customX: 640, customY: 60 }),
      n('n4', 'Hotels', { link: { type: 'vault', id: 'b6f7c4a0-0000-4000-8000-000000000001', label: 'Other' } }, [
        n('n4a', 'Lisbon', { customX: 900, customY: 500 }),
      ]),
    ]),
  );

describe('node context menu on the editor page', () => {
  it('runs every entry this editor offers once; the edits are saved and come back after a reload', async () => {
    const id = await createVault(account.keys, 'Menu trip', menuTree());
    const context = await signedIn('dark', { viewport: { width: 1280, height: 800 } });
    try {
      const page = await openVault(context, id);

      // The root's menu: no sibling, moving, duplicating, cutting or deleting.
      await openMenu(page, 'root');
      await shot(page, 'menu-root-dark');
      expect(await menuLabels(page)).toEqual([
        'Rename',
        'Add Child',
        'Add Left Child',
        'Collapse',
        'Note',
        'Link to Vault…',
        'Add URL…',
        'Add Image…',
        'Icon',
        'Add Checkbox',
        'Progress',
        'Date Planning',
        'Labels',
        'Copy',
        'Reset Position',
        'Auto-align subtree',
      ]);
      expect(await menuBox(page).locator('.mm-context-menu__title').textContent()).toBe('Road trip');
      // A click outside closes it and reaches nothing else.
      await page.mouse.click(5, 400);
      await menuBox(page).waitFor({ state: 'detached' });

      await choose(page, 'n3', 'Rename');
      await typeText(inPlaceField(page), 'Budget plan');
      await choose(page, 'n3', 'Add Child');
      await typeText(inPlaceField(page), 'Fuel');
      await choose(page, 'root', 'Add Left Child');
      await typeText(inPlaceField(page), 'Ideas');
      await choose(page, 'n3', 'Add Sibling');
      await typeText(inPlaceField(page), 'Tickets');

      await choose(page, 'n1', 'Collapse');
      await page.locator('g[data-node="n1a"]').waitFor({ state: 'detached' });
      await choose(page, 'n1', 'Expand');
      await nodeG(page, 'n1a').waitFor();

      await choose(page, 'n2', 'Note');
      await page.locator('.mm-notes-modal').waitFor();
      await page.getByTitle('Close (Esc)').click();
      await page.locator('.mm-notes-modal').waitFor({ state: 'detached' });

      await openMenu(page, 'n4');
      await shot(page, 'menu-linked-dark');
      await entry(page, 'Remove Vault Link').click();

      const chosen = page.waitForEvent('filechooser');
      await choose(page, 'n2', 'Add Image…');
      await (await chosen).setFiles({ name: 'dot.png', mimeType: 'image/png', buffer: PNG });
      await page.locator('g[data-node="n2"] image').first().waitFor();
      const again = page.waitForEvent('filechooser');
      await choose(page, 'n2', 'Replace Image…');
      await again;
      await openMenu(page, 'n2');
      await shot(page, 'menu-picture-dark');
      const sizes = menuBox(page).getByTestId('context-image-size');
      expect(
        await sizes.locator('button').evaluateAll((bs) => bs.map((b) => [b.textContent, (b as HTMLElement).title])),
      ).toEqual([
        ['S', '64 px'],
        ['M', '128 px'],
        ['L', '256 px'],
        ['…', 'Pixel size of Small, Medium and Large in this map'],
      ]);
      await sizes.getByRole('menuitemradio', { name: 'M', exact: true }).click();
      await openMenu(page, 'n2');
      expect(await sizes.locator('[aria-checked="true"]').textContent()).toBe('M');
      await sizes.getByRole('menuitemradio', { name: '…' }).click();
      await page
        .getByRole('dialog', { name: 'Picture sizes in this map' })
        .getByRole('button', { name: 'Done' })
        .click();
      await openMenu(page, 'n2');
      await menuBox(page).getByTestId('context-remove-image').click();
      await page.locator('g[data-node="n2"] image').waitFor({ state: 'detached' });

      await choose(page, 'n3', 'Add Checkbox');
      await openMenu(page, 'n3');
      expect(await menuLabels(page)).toEqual(expect.arrayContaining(['Check', 'Remove Checkbox']));
      await entry(page, 'Check').click();
      await choose(page, 'n3', 'Uncheck');
      await choose(page, 'n3', 'Remove Checkbox');
      await openMenu(page, 'n1');
      await menuBox(page).getByRole('menuitemradio', { name: '75', exact: true }).click();

      // Root's children: n1, n2, n3, Tickets, n4.
      await choose(page, 'n3', 'Move Up');
      await choose(page, 'n1', 'Move Down');
      await choose(page, 'n3', 'Reset Position');
      await choose(page, 'n4', 'Auto-align subtree');
      await choose(page, 'n2', 'Duplicate');
      await page.waitForFunction(() => document.querySelectorAll('g[data-node]').length === 11);

      // "Paste as child" only once a branch was copied in this editor.
      await openMenu(page, 'n3');
      expect(await menuLabels(page)).not.toContain('Paste as child');
      await page.keyboard.press('Escape');
      await menuBox(page).waitFor({ state: 'detached' });
      await choose(page, 'n1a', 'Copy');
      await choose(page, 'n3', 'Paste as child');
      await choose(page, 'n4', 'Cut');
      await page.locator('g[data-node="n4"]').waitFor({ state: 'detached' });
      await choose(page, 'root', 'Paste as child');

      // Delete the duplicate (the second "Packing").
      const duplicate = await page
        .locator('g[data-node]', { hasText: 'Packing' })
        .evaluateAll((gs) => gs.map((g) => g.getAttribute('data-node')).find((nid) => nid !== 'n2'));
      expect(duplicate).toBeTruthy();
      await openMenu(page, duplicate as string);
      await shot(page, 'menu-node-dark');
      await entry(page, 'Delete').click();
      await page.locator(`g[data-node="${duplicate}"]`).waitFor({ state: 'detached' });

      await saveAndWait(page, page.locator('.mm-save-btn'));
      const stored = (await storedDocument(account.keys, id)).document;
      const root = stored.root as MapNode;
      // "Ideas" went to the root's left side; the right side's order is the menu's moves.
      expect(root.children.map((c) => c.text).filter((t) => t !== 'Ideas')).toEqual([
        'Budget plan',
        'Route',
        'Packing',
        'Tickets',
        'Hotels',
      ]);
      const byText = new Map<string, MapNode>();
      walk(root, (node) => byText.set(node.text, node));
      expect(byText.get('Ideas')?.side).toBe('left');
      expect(byText.get('Budget plan')?.children.map((c) => c.text)).toEqual(['Fuel', 'Coast']);
      expect(byText.get('Budget plan')?.checked ?? null).toBeNull();
      expect(byText.get('Budget plan')?.customX).toBeUndefined();
      expect(byText.get('Route')?.progress).toBe(75);
      expect(byText.get('Route')?.children.map((c) => c.text)).toEqual(['Coast']);
      expect(byText.get('Packing')?.image).toBeUndefined();
      expect(byText.get('Hotels')?.link ?? null).toBeNull();
      expect(byText.get('Lisbon')?.customX).toBeUndefined();

      await page.reload();
      await unlock(page);
      for (const text of ['Budget plan', 'Fuel', 'Ideas', 'Tickets', 'Hotels']) {
        await page.locator('g[data-node]', { hasText: text }).first().waitFor();
      }
    } finally {
      await context.close();
    }
  });

  it('stays inside the window at every edge, in both themes', async () => {
    for (const theme of ['dark', 'light'] as const) {
      const id = await createVault(account.keys, `Edges ${theme}`, menuTree());
      const context = await signedIn(theme, { viewport: { width: 1280, height: 800 } });
      try {
        const page = await openVault(context, id);
        for (const [x, y] of [
          [1278, 798],
          [1278, 4],
          [2, 798],
          [2, 2],
        ] as const) {
          await nodeG(page, 'n3').dispatchEvent('contextmenu', { clientX: x, clientY: y, button: 2 });
          await menuBox(page).waitFor();
          await menuSettled(page);
          const box = await menuBox(page).boundingBox();
          expect(box).not.toBeNull();
          if (!box) continue;
          expect(box.x).toBeGreaterThanOrEqual(0);
          expect(box.y).toBeGreaterThanOrEqual(0);
          expect(box.x + box.width).toBeLessThanOrEqual(1280);
          expect(box.y + box.height).toBeLessThanOrEqual(800);
          if (x > 1000 && y > 700) await shot(page, `menu-corner-${theme}`);
          await page.keyboard.press('Escape');
          await menuBox(page).waitFor({ state: 'detached' });
        }
        // Zoomed in (a pinch): only part of the page is visible, and the menu stays in that part.
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Emulation.setPageScaleFactor', { pageScaleFactor: 2 });
        await page.waitForFunction(() => (window.visualViewport?.scale ?? 1) > 1.5);
        const seen = await page.evaluate(() => {
          const v = window.visualViewport as VisualViewport;
          return {
            left: v.offsetLeft,
            top: v.offsetTop,
            right: v.offsetLeft + v.width,
            bottom: v.offsetTop + v.height,
          };
        });
        await nodeG(page, 'n3').dispatchEvent('contextmenu', {
          clientX: seen.right - 2,
          clientY: seen.bottom - 2,
          button: 2,
        });
        await menuSettled(page);
        const zoomed = await menuBox(page).evaluate((el) => el.getBoundingClientRect().toJSON() as DOMRect);
        expect(zoomed.left).toBeGreaterThanOrEqual(seen.left);
        expect(zoomed.top).toBeGreaterThanOrEqual(seen.top);
        expect(zoomed.right).toBeLessThanOrEqual(seen.right);
        expect(zoomed.bottom).toBeLessThanOrEqual(seen.bottom);
      } finally {
        await context.close();
      }
    }
  });
});

// ---- the key fixture: the trays' and detail dialogs' entries, and touch -----

async function fixturePage(options: BrowserContextOptions, query = 'dialogs=stub'): Promise<Page> {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  await page.goto(`${vite.origin}/e2e/fixtures/keyboard.html?${query}`);
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForSelector('g[data-node="root"]');
  return page;
}

const fixtureToasts = (page: Page) => page.evaluate(() => window.cbnKeys.toasts.filter((t) => t.startsWith('action')));

class Finger {
  private constructor(private readonly cdp: CDPSession) {}

  static async on(page: Page): Promise<Finger> {
    return new Finger(await page.context().newCDPSession(page));
  }

  down(x: number, y: number) {
    return this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 0 }] });
  }

  up() {
    return this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
}

/** "Fit" on the phone's bottom bar: the whole map in the narrow view. */
async function fitPhone(page: Page): Promise<void> {
  const before = await page.locator('.mm-viewport').getAttribute('transform');
  await page.locator('.mm-mobile-bottombar [data-label="Fit"]').click();
  await page.waitForFunction(
    (was) => document.querySelector('.mm-viewport')?.getAttribute('transform') !== was,
    before,
  );
}

/**
 * A double tap on a node that is selected already: selecting a node first
 * may pan it into view, and a second tap would then miss it.
 */
async function doubleTap(page: Page, nodeId: string): Promise<void> {
  await nodeG(page, nodeId).click();
  await page.waitForFunction((id) => document.querySelector(`g.mm-selected[data-node="${id}"]`) !== null, nodeId);
  // Past the double-tap window, so the next two taps pair up on their own.
  await afterPageTimer(page, DOUBLE_TAP_MS + 50);
  // Both taps in one task: on a starved machine two clicks sent one after the
  // other can reach the page further apart than the double-tap window.
  await nodeG(page, nodeId).evaluate((g) => {
    const box = g.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, clientX: box.x + box.width / 2, clientY: box.y + box.height / 2 };
    g.dispatchEvent(new MouseEvent('click', at));
    g.dispatchEvent(new MouseEvent('click', at));
  });
}

/** Holds a finger on a node until the canvas lifts it, then lets go without moving. */
async function longPress(page: Page, nodeId: string): Promise<void> {
  const box = await nodeG(page, nodeId).boundingBox();
  if (!box) throw new Error(`no node ${nodeId}`);
  const finger = await Finger.on(page);
  await finger.down(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForFunction((id) => document.querySelector(`g.mm-lifted[data-node="${id}"]`) !== null, nodeId);
  await finger.up();
}

describe('node context menu: the dialogs of other parts and touch', () => {
  it('the entries of the trays and detail dialogs run their actions', async () => {
    const page = await fixturePage({ viewport: { width: 1280, height: 800 } });
    for (const [label, action] of [
      ['Link to Vault…', 'openVaultLink'],
      ['Add URL…', 'toggleWebLinks'],
      ['Icon', 'toggleIconPicker'],
      ['Date Planning', 'toggleDates'],
      ['Labels', 'toggleLabels'],
    ] as const) {
      await choose(page, 'budget', label);
      expect((await fixtureToasts(page)).at(-1)).toBe(`action ${action}`);
      // Each acts on the right-clicked node.
      expect(await page.evaluate(() => window.cbnKeys.session.selectedId)).toBe('budget');
    }
    await page.context().close();
  });

  it('a long press on a touch screen opens the same menu as a right click; on a phone it opens the sheet', async () => {
    const desktop = await fixturePage({ viewport: { width: 1280, height: 800 } });
    await openMenu(desktop, 'planning');
    const byMouse = await menuLabels(desktop);
    await desktop.context().close();

    const tablet = await fixturePage({ viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true });
    await longPress(tablet, 'planning');
    await menuBox(tablet).waitFor();
    expect(await menuLabels(tablet)).toEqual(byMouse);
    await shot(tablet, 'menu-touch-dark');
    // An entry works from there like from a right click.
    await tablet.locator('.mm-context-menu__item:has(.mm-context-menu__label:text-is("Collapse"))').tap();
    await tablet.locator('g[data-node="budget"]').waitFor({ state: 'detached' });
    await tablet.context().close();

    const phone = await fixturePage({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    await fitPhone(phone);
    await longPress(phone, 'planning');
    await phone.getByRole('dialog', { name: 'Node properties' }).waitFor();
    expect(await menuBox(phone).count()).toBe(0);
    await phone.context().close();
  });
});

// ---- the phone layout on the editor page ------------------------------------

const sheetFocused = (page: Page) =>
  page.waitForFunction(() => document.activeElement?.closest('.mm-mobile-edit-sheet') != null);

describe('phone layout on the editor page at 390x844', () => {
  it('shows the bars, edits a node through the sheet, applies the sheet, and saves', async () => {
    const id = await createVault(account.keys, 'Phone trip', menuTree());
    const context = await signedIn('dark', { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    try {
      const page = await openVault(context, id);
      await fitPhone(page);
      expect(await page.locator('.mm-toolbar').count()).toBe(0);
      expect(await page.locator('.mm-mobile-topbar__name').textContent()).toBe('Phone trip');
      expect(await page.locator('.mm-mobile-topbar__version').textContent()).toBe('v1');
      const bar = page.locator('.mm-mobile-bottombar');
      expect(await bar.locator('button').evaluateAll((bs) => bs.map((b) => b.getAttribute('data-label')))).toEqual([
        'Back',
        'Add',
        'Delete',
        'Record',
        'Fit',
        'Props',
      ]);
      // The root alone is selected: it cannot be deleted, nor take a voice note.
      expect(await bar.locator('[data-label="Delete"]').isDisabled()).toBe(true);
      expect(await bar.locator('[data-label="Record"]').isDisabled()).toBe(true);
      await shot(page, 'phone-bars-dark');

      // A double tap edits the text in the sheet; the editor's keys are free again afterwards.
      const sheet = page.getByRole('dialog', { name: 'Edit node text' });
      await doubleTap(page, 'n1');
      await sheet.waitFor();
      await shot(page, 'phone-edit-dark');
      await typeText(sheet.locator('textarea'), 'Coastal route');
      await page.locator('g[data-node="n1"]', { hasText: 'Coastal route' }).waitFor();

      // "Add" adds a child and edits it there; "Cancel" of the sheet drops what was typed.
      await bar.locator('[data-label="Add"]').click();
      await typeText(sheet.locator('textarea'), 'Snacks');
      await page.locator('g[data-node]', { hasText: 'Snacks' }).waitFor();
      await doubleTap(page, 'n3');
      // The sheet puts the caret at the end once it has the focus: fill after that, not during it.
      await sheetFocused(page);
      await sheet.locator('textarea').fill('Never kept');
      await sheet.locator('.mm-mobile-edit-sheet__cancel').click();
      await sheet.waitFor({ state: 'detached' });
      expect(await nodeG(page, 'n3').textContent()).toContain('Budget');
      // A tap on the dim backdrop keeps the text.
      await doubleTap(page, 'n3');
      await sheetFocused(page);
      await sheet.locator('textarea').fill('Budget plan');
      await page.mouse.click(195, 40);
      await page.locator('g[data-node="n3"]', { hasText: 'Budget plan' }).waitFor();

      // Delete asks in place: Cancel keeps the node, Confirm deletes it and selects its parent.
      await nodeG(page, 'n4a').click();
      await bar.locator('[data-label="Delete"]').click();
      await bar.locator('[data-label="Cancel"]').click();
      expect(await page.locator('g[data-node="n4a"]').count()).toBe(1);
      await bar.locator('[data-label="Delete"]').click();
      await bar.locator('[data-label="Confirm"]').click();
      await page.locator('g[data-node="n4a"]').waitFor({ state: 'detached' });
      expect(await bar.locator('[data-label="Delete"]').isDisabled()).toBe(false);

      // The property sheet: colour and progress on the selected node; pages reset at each opening.
      await nodeG(page, 'n2').click();
      await bar.locator('[data-label="Props"]').click();
      const props = page.getByRole('dialog', { name: 'Node properties' });
      await props.waitFor();
      await props.getByRole('button', { name: 'Colour #10b981' }).first().click();
      await props.getByRole('button', { name: '50%' }).click();
      expect(await props.getByRole('button', { name: '50%' }).getAttribute('aria-pressed')).toBe('true');
      await shot(page, 'phone-props-dark');
      await props.getByRole('tab', { name: 'More' }).click();
      await page.waitForFunction(() => {
        const pager = document.querySelector('.mm-mobile-props__pager');
        const tab = document.querySelector('[role="tab"][aria-selected="true"]');
        return tab?.textContent === 'More' && pager !== null && pager.scrollLeft === pager.clientWidth;
      });
      await shot(page, 'phone-props-more-dark');
      await props.getByRole('button', { name: 'Close' }).click();
      await bar.locator('[data-label="Props"]').click();
      expect(await props.getByRole('tab', { name: 'Content' }).getAttribute('aria-selected')).toBe('true');
      await props.getByRole('button', { name: 'Edit text' }).first().click();
      await typeText(sheet.locator('textarea'), 'Packing list');
      expect(await props.count()).toBe(0);

      await saveAndWait(page, page.locator('.mm-mobile-topbar .mm-save-btn'));
      const stored = (await storedDocument(account.keys, id)).document;
      const byText = new Map<string, MapNode>();
      walk(stored.root as MapNode, (node) => byText.set(node.text, node));
      expect(byText.get('Coastal route')?.children.map((c) => c.text)).toEqual(['Coast', 'Snacks']);
      expect(byText.has('Budget plan')).toBe(true);
      expect(byText.get('Packing list')).toMatchObject({ color: '#10b981', progress: 50 });
      expect(byText.get('Hotels')?.children).toEqual([]);
      expect(await page.locator('.mm-mobile-topbar__version').textContent()).toBe('v2');
    } finally {
      await context.close();
    }
  });

  it('a node added and left unnamed is never stored: not by an autosave while its sheet is open, nor on leaving', async () => {
    const id = await createVault(account.keys, 'Phone unnamed', menuTree());
    const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
    const texts = async () => {
      const seen: string[] = [];
      walk((await storedDocument(account.keys, id)).document.root as MapNode, (node) => seen.push(node.text));
      return seen;
    };
    const version = (page: Page, label: string) =>
      page.waitForFunction((v) => document.querySelector('.mm-mobile-topbar__version')?.textContent === v, label);
    const bar = (page: Page) => page.locator('.mm-mobile-bottombar');
    const sheet = (page: Page) => page.getByRole('dialog', { name: 'Edit node text' });

    // Saving after each change. From the lobby, so that the browser's back stays inside the app.
    const saving = await signedIn('dark', phone, 'change');
    try {
      const page = await saving.newPage();
      await page.goto(`${service.origin}/vaults`);
      await page.getByPlaceholder('Enter your passphrase').fill(account.password);
      await page.getByRole('button', { name: 'Unlock', exact: true }).click();
      await page.locator('.cbn-vault-card').getByRole('button', { name: 'Phone unnamed', exact: true }).first().click();
      await page.locator('g[data-node="root"]').first().waitFor();
      // The autosave after the add runs with the sheet still open: it stores the map without the new node.
      await bar(page).locator('[data-label="Add"]').click();
      await sheetFocused(page);
      await version(page, 'v2');
      expect(await sheet(page).count()).toBe(1);
      expect(await texts()).not.toContain('');
      // Named afterwards, it is stored.
      await sheet(page).locator('textarea').fill('Maps');
      await sheet(page).locator('.mm-mobile-edit-sheet__save').click();
      await version(page, 'v3');
      expect(await texts()).toContain('Maps');
      // The browser's back while the sheet is open: nothing is left to save, so it goes straight to the lobby.
      // The autosave meanwhile finds the map it would store already stored (v3), and writes no version.
      await bar(page).locator('[data-label="Add"]').click();
      await sheetFocused(page);
      await page.waitForFunction(() => !document.querySelector('.mm-mobile-topbar .mm-save-btn--dirty'));
      expect(await page.locator('.mm-mobile-topbar__version').textContent()).toBe('v3');
      await page.goBack();
      await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
      expect(await texts()).not.toContain('');
    } finally {
      await saving.close();
    }

    // Close, Cancel and the backdrop each take the unnamed node away again.
    const asked = await signedIn('dark', phone);
    try {
      const page = await openVault(asked, id);
      const nodeCount = () => page.locator('g[data-node]').count();
      const before = await nodeCount();
      for (const close of [
        () => sheet(page).locator('.mm-mobile-edit-sheet__close').click(),
        () => sheet(page).locator('.mm-mobile-edit-sheet__cancel').click(),
        () => page.mouse.click(195, 40),
      ]) {
        await bar(page).locator('[data-label="Add"]').click();
        await sheetFocused(page);
        await close();
        await sheet(page).waitFor({ state: 'detached' });
        expect(await nodeCount()).toBe(before);
      }
    } finally {
      await asked.close();
    }
  });

  it('looks right in the light theme', async () => {
    const id = await createVault(account.keys, 'Phone light', menuTree());
    const context = await signedIn('light', { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    try {
      const page = await openVault(context, id);
      await fitPhone(page);
      await shot(page, 'phone-bars-light');
      await nodeG(page, 'n1').click();
      await page.locator('.mm-mobile-bottombar [data-label="Props"]').click();
      await page.getByRole('dialog', { name: 'Node properties' }).waitFor();
      await shot(page, 'phone-props-light');
      await page
        .getByRole('dialog', { name: 'Node properties' })
        .getByRole('button', { name: 'Edit text' })
        .first()
        .click();
      await page.getByRole('dialog', { name: 'Edit node text' }).waitFor();
      await shot(page, 'phone-edit-light');
      await page.getByRole('dialog', { name: 'Edit node text' }).locator('.mm-mobile-edit-sheet__cancel').click();
    } finally {
      await context.close();
    }
    const desktop = await signedIn('light', { viewport: { width: 1280, height: 800 } });
    try {
      const page = await openVault(desktop, id);
      await openMenu(page, 'n4');
      await shot(page, 'menu-node-light');
    } finally {
      await desktop.close();
    }
  });
});
