import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, toastShown } from './harness/browser';
import { startFixtureServer } from './harness/fixtureServer';
import type { RunningServer } from './harness/staticServer';

let browser: Browser;
let server: RunningServer;

beforeAll(async () => {
  server = await startFixtureServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function openEditor(query = '', viewport = { width: 1280, height: 800 }): Promise<Page> {
  const ctx = await browser.newContext({ viewport });
  const page = await ctx.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.origin}/e2e/fixtures/keyboard.html${query ? `?${query}` : ''}`);
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForSelector('g[data-node="root"]');
  (page as Page & { errors: string[] }).errors = errors;
  return page;
}

const state = (page: Page) =>
  page.evaluate(() => {
    const k = window.cbnKeys;
    const count = (n: { children: unknown[] }): number =>
      1 + n.children.reduce<number>((s, c) => s + count(c as never), 0);
    return {
      nodes: count(k.session.tree),
      selected: k.session.selectedId,
      multi: [...k.session.multiSelection].sort(),
      editing: k.editing()?.nodeId ?? null,
      saves: [...k.saves],
      toasts: [...k.toasts],
      focused: document.activeElement?.tagName ?? null,
    };
  });

/** A click on empty canvas: focus leaves any field, as a user's click would. */
async function clickCanvas(page: Page) {
  await page.mouse.click(1100, 700);
}

/** The in-place editor takes the focus a moment after it appears. */
async function waitForTextEditor(page: Page) {
  await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
}

async function selectNode(page: Page, id: string) {
  await page.click(`g[data-node="${id}"]`);
}

describe('editor keys on the canvas', () => {
  it('Tab adds a child and edits it; Escape drops the unnamed node; Enter adds a sibling; F2 renames', async () => {
    const page = await openEditor();
    await clickCanvas(page);
    const before = await state(page);
    await page.keyboard.press('Tab');
    await page.waitForSelector('textarea.mm-edit-textarea');
    let s = await state(page);
    expect(s.nodes).toBe(before.nodes + 1);
    expect(s.editing).toBe(s.selected);
    expect(s.toasts.at(-1)).toBe('Tab — Add child');
    await page.keyboard.press('Escape');
    await page.waitForSelector('textarea.mm-edit-textarea', { state: 'detached' });
    expect((await state(page)).nodes).toBe(before.nodes);

    await selectNode(page, 'planning');
    await page.keyboard.press('Enter');
    await waitForTextEditor(page);
    await page.keyboard.type('Marketing');
    await page.keyboard.press('Enter');
    s = await state(page);
    expect(s.nodes).toBe(before.nodes + 1);
    expect(await page.evaluate(() => window.cbnKeys.selectedText())).toBe('Marketing');

    await selectNode(page, 'budget');
    await page.keyboard.press('F2');
    await page.waitForSelector('textarea.mm-edit-textarea');
    expect((await state(page)).editing).toBe('budget');
    expect((page as Page & { errors: string[] }).errors).toEqual([]);
  });

  it('Ctrl+S on the canvas saves with a toast; in the title field it saves silently; typed letters stay in the field', async () => {
    const page = await openEditor();
    await clickCanvas(page);
    await page.keyboard.press('Control+s');
    let s = await state(page);
    expect(s.saves).toHaveLength(1);
    // The toast is up for 1.6 s, which a busy machine can outlast before the next look: its record is checked.
    await toastShown(page, 'Ctrl+S');
    expect(s.toasts).toContain('Ctrl+S — Save');

    await page.click('.mm-title-input');
    await page.keyboard.press('End');
    await page.keyboard.type(' c');
    await page.keyboard.press('Control+s');
    s = await state(page);
    expect(s.saves).toEqual(['Fixture map', 'Fixture map c']);
    expect(s.toasts.filter((t) => t === 'Ctrl+S — Save')).toHaveLength(1);
    // "c" went into the title, not to the checkbox of the selected node.
    expect(await page.evaluate(() => window.cbnKeys.session.tree.checked ?? null)).toBeNull();
  });

  it('Tab outside the canvas moves the focus on; Enter on a focused toolbar button presses it and adds no node', async () => {
    const page = await openEditor();
    const before = await state(page);
    await page.click('.mm-title-input');
    await page.keyboard.press('Tab');
    let s = await state(page);
    expect(s.nodes).toBe(before.nodes);
    expect(s.focused).toBe('BUTTON');

    await page.focus('button[data-label="Shortcuts"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.mm-shortcuts-panel');
    await page.keyboard.press('Space');
    await page.waitForSelector('.mm-shortcuts-panel', { state: 'detached' });
    s = await state(page);
    expect(s.nodes).toBe(before.nodes);
    expect(s.toasts).not.toContain('Enter — Add sibling');

    // A click on a node takes the focus out of the title, so Delete acts on the map again.
    await page.click('.mm-title-input');
    await selectNode(page, 'sources');
    await page.keyboard.press('Delete');
    expect((await state(page)).nodes).toBe(before.nodes - 1);
    expect(await page.inputValue('.mm-title-input')).toBe('Fixture map');
  });

  it('a mouse click on a toolbar button leaves the keys with the map', async () => {
    const page = await openEditor();
    await clickCanvas(page);
    const before = await state(page);
    await page.click('button[data-label="Child"]');
    await waitForTextEditor(page);
    await page.keyboard.type('From the button');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.waitForSelector('textarea.mm-edit-textarea');
    expect((await state(page)).nodes).toBe(before.nodes + 2);
  });

  it('with a modal dialog open the map takes no keys', async () => {
    const page = await openEditor();
    await selectNode(page, 'budget');
    await page.evaluate(() => window.cbnKeys.openModal());
    await page.waitForSelector('[role="dialog"][aria-modal="true"]');
    await page.mouse.click(1100, 700);
    const before = await state(page);
    for (const key of ['Delete', 'Tab', 'c', 'Control+z']) await page.keyboard.press(key);
    // Tab moved the focus into the dialog, as it should; the map did not change.
    expect({ ...(await state(page)), focused: null }).toEqual({ ...before, focused: null });
  });

  it('arrows move by the layout; Shift keeps both nodes; Escape empties the multi-selection', async () => {
    const page = await openEditor();
    await clickCanvas(page);
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowLeft');
    expect((await state(page)).selected).toBe('research');
    await selectNode(page, 'budget');
    await page.keyboard.press('Shift+ArrowDown');
    let s = await state(page);
    expect(s.selected).toBe('timeline');
    expect(s.multi).toEqual(['budget', 'timeline']);
    await page.keyboard.press('Escape');
    s = await state(page);
    expect(s.multi).toEqual([]);
  });

  it('F1 shows the shortcuts panel, Escape hides it, its header drags it and stops 8 px inside the area', async () => {
    const page = await openEditor();
    await clickCanvas(page);
    await page.keyboard.press('F1');
    const panel = await page.waitForSelector('.mm-shortcuts-panel');
    const header = (await page.$('.mm-shortcuts-title'))!;
    const box = (await header.boundingBox())!;
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.mouse.move(3000, box.y + 40, { steps: 4 });
    await page.mouse.up();
    const area = (await (await page.$('.mm-canvas-area'))!.boundingBox())!;
    const placed = (await panel.boundingBox())!;
    expect(Math.round(area.x + area.width - (placed.x + placed.width))).toBe(8);
    expect(
      await page.evaluate(() => JSON.parse(localStorage.getItem('cobaltnest-ui') ?? '{}').state?.shortcutsPos),
    ).toMatchObject({ y: expect.any(Number) });
    await clickCanvas(page);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.mm-shortcuts-panel', { state: 'detached' });
  });

  it('Ctrl+F opens the search bar with its field focused; typing there stays there', async () => {
    const page = await openEditor();
    await clickCanvas(page);
    await page.keyboard.press('Control+f');
    await page.waitForSelector('.mm-search-bar');
    await page.waitForFunction(() => document.activeElement?.classList.contains('mm-search-input'));
    await page.keyboard.type('plan');
    expect(await page.textContent('.mm-search-count')).toBe('1/2');
    await page.keyboard.press('Enter');
    expect(await page.textContent('.mm-search-count')).toBe('2/2');
    expect((await state(page)).selected).toBe('bizplan');
  });

  it('on a Mac, Command answers the keys the panel shows with ⌘', async () => {
    const page = await openEditor('mac=1');
    await selectNode(page, 'budget');
    await page.keyboard.press('c');
    expect(await page.evaluate(() => window.cbnKeys.session.tree.children[0]!.children[0]!.checked)).toBe(false);
    await page.keyboard.press('Meta+z');
    expect(await page.evaluate(() => window.cbnKeys.session.tree.children[0]!.children[0]!.checked ?? null)).toBeNull();
    await page.keyboard.press('Meta+Shift+z');
    expect(await page.evaluate(() => window.cbnKeys.session.tree.children[0]!.children[0]!.checked)).toBe(false);
    await page.keyboard.press('Meta+Enter');
    await page.waitForSelector('textarea.mm-edit-textarea');
    expect((await state(page)).editing).toBe('budget');
  });
});
