// Mouse and wheel on the map canvas, in Chromium, on the fixture map.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { NOTE_HOVER_HIDE_MS } from '../src/editor/canvas/constants';
import { afterPageTimer } from './harness/browser';
import {
  nodeCentre,
  nodeRect,
  openCanvas,
  pageErrors,
  placeOf,
  snapshot,
  startCanvasEnv,
  type CanvasEnv,
} from './fixtures/canvasPage';

let env: CanvasEnv;
beforeAll(async () => {
  env = await startCanvasEnv();
});
afterAll(async () => {
  await env?.close();
});

async function fresh(): Promise<Page> {
  return openCanvas(env);
}

/** Presses a node and moves so that its box's top-left corner lands on `corner` (screen pixels). */
async function dragCornerTo(page: Page, id: string, corner: { x: number; y: number }, release = true) {
  const r = await nodeRect(page, id);
  const grab = { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  await page.mouse.move(grab.x, grab.y);
  await page.mouse.down();
  await page.mouse.move(grab.x + (corner.x - r.x), grab.y + (corner.y - r.y), { steps: 8 });
  if (release) await page.mouse.up();
}

describe('dragging nodes with the mouse', () => {
  it('reparents onto the node under the dragged corner, committing once, on the drop', async () => {
    const page = await fresh();
    const before = await page.evaluate(() => window.cbnCanvas.session.history.length);
    await dragCornerTo(page, 'travel', await nodeCentre(page, 'planning'), false);
    // while dragging: the group moves by a transform, the target shows, the tree is untouched
    expect(await page.locator('g[data-node="travel"]').getAttribute('transform')).toMatch(/^translate\(/);
    expect(await page.locator('g[data-node="planning"]').getAttribute('class')).toContain('mm-drop-target');
    expect(await page.evaluate(() => window.cbnCanvas.session.history.length)).toBe(before);
    await page.mouse.up();
    expect(await placeOf(page, 'travel')).toMatchObject({ parent: 'planning' });
    expect(await page.evaluate(() => window.cbnCanvas.session.history.length)).toBe(before + 1);
    expect(await page.locator('g[data-node="travel"]').getAttribute('transform')).toBeNull();
    expect(await page.locator('.mm-drop-target').count()).toBe(0);
    expect((await snapshot(page)).selectedId).toBe('travel');
    expect(pageErrors(page)).toEqual([]);
  });

  it('refuses a drop onto the node’s own child and leaves it where it was', async () => {
    const page = await fresh();
    const drawnAt = () =>
      page.locator('g[data-node="research"] > rect').evaluate((r) => {
        const b = r.getBoundingClientRect();
        return [b.x, b.y];
      });
    const start = await drawnAt();
    await dragCornerTo(page, 'research', await nodeCentre(page, 'sources'));
    expect(await placeOf(page, 'research')).toEqual({ parent: 'root' });
    expect(await drawnAt()).toEqual(start);
    expect(await page.locator('g[data-node="research"]').getAttribute('transform')).toBeNull();
    expect((await snapshot(page)).canUndo).toBe(false);
  });

  it('drops on empty canvas as a manual position shifted by the drag', async () => {
    const page = await fresh();
    const layoutBox = await page.evaluate(() => window.cbnCanvas.session.layout().get('ideas')!);
    const r = await nodeRect(page, 'ideas');
    await dragCornerTo(page, 'ideas', { x: r.x + 30, y: r.y + 150 });
    const place = await placeOf(page, 'ideas');
    expect(place?.parent).toBe('root');
    expect(place?.customX).toBeCloseTo(layoutBox.x + 30, 6);
    expect(place?.customY).toBeCloseTo(layoutBox.y + 150, 6);
  });

  it('does not move a node pressed and moved by 3 px, and does by 5 px', async () => {
    const page = await fresh();
    const c = await nodeCentre(page, 'bizplan');
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x + 3, c.y + 3);
    await page.mouse.up();
    expect(await placeOf(page, 'bizplan')).toEqual({ parent: 'root' });
    expect((await snapshot(page)).canUndo).toBe(false);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x + 5, c.y + 5);
    await page.mouse.up();
    expect(await placeOf(page, 'bizplan')).toMatchObject({ customX: expect.any(Number) });
  });
});

describe('selection', () => {
  it('Shift-drags a band around three centres, then a plain press on the background empties it', async () => {
    const page = await fresh();
    const a = await nodeRect(page, 'interviews');
    const b = await nodeRect(page, 'research');
    const top = await nodeRect(page, 'sources');
    await page.keyboard.down('Shift');
    await page.mouse.move(a.x - 10, top.y - 10);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2 + 5, a.y + a.height + 10, { steps: 5 });
    expect(await page.locator('.mm-rubber-band').count()).toBe(1);
    await page.mouse.up();
    await page.keyboard.up('Shift');
    let s = await snapshot(page);
    expect(s.multi).toEqual(['interviews', 'research', 'sources']);
    expect(s.selectedId).toBe('sources');
    expect(await page.locator('.mm-multi-selected').count()).toBe(3);
    await page.mouse.click(900, 600);
    s = await snapshot(page);
    expect(s.multi).toEqual([]);
  });

  it('Ctrl+click adds and removes nodes; a plain click selects one and empties the rest', async () => {
    const page = await fresh();
    await page.locator('g[data-node="planning"]').click({ modifiers: ['Control'] });
    await page.locator('g[data-node="ideas"]').click({ modifiers: ['Control'] });
    await page.locator('g[data-node="planning"]').click({ modifiers: ['Control'] });
    let s = await snapshot(page);
    expect(s.multi).toEqual(['ideas']);
    expect(s.selectedId).toBe('root');
    await page.locator('g[data-node="budget"]').click();
    s = await snapshot(page);
    expect([s.selectedId, s.multi]).toEqual(['budget', []]);
  });

  it('right click selects the node and opens its menu instead of the browser’s', async () => {
    const page = await fresh();
    const c = await nodeCentre(page, 'timeline');
    await page.mouse.click(c.x, c.y, { button: 'right' });
    await page.locator('.mm-context-menu').waitFor();
    const s = await snapshot(page);
    expect([s.selectedId, s.contextMenu]).toEqual(['timeline', 'Timeline']);
  });
});

describe('view', () => {
  it('Ctrl+wheel zooms about the pointer; a plain wheel pans', async () => {
    const page = await fresh();
    const svg = (await page.locator('svg.mm-canvas').boundingBox())!;
    const pointer = { x: 700, y: 200 };
    const before = await snapshot(page);
    await page.mouse.move(pointer.x, pointer.y);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, 100);
    await page.keyboard.up('Control');
    await page.waitForFunction((z) => window.cbnCanvas.session.zoom !== z, before.view.zoom);
    const after = await snapshot(page);
    expect(after.view.zoom).toBeCloseTo(0.9, 9);
    const p = { x: pointer.x - svg.x, y: pointer.y - svg.y };
    expect(after.view.pan.x).toBeCloseTo(p.x - (p.x - before.view.pan.x) * 0.9, 6);
    expect(after.view.pan.y).toBeCloseTo(p.y - (p.y - before.view.pan.y) * 0.9, 6);
    expect(await page.evaluate(() => window.visualViewport?.scale ?? 1)).toBe(1);

    await page.mouse.wheel(30, 50);
    await page.waitForFunction((y) => window.cbnCanvas.session.panY !== y, after.view.pan.y);
    const panned = await snapshot(page);
    expect(panned.view.pan.x).toBeCloseTo(after.view.pan.x - 30, 6);
    expect(panned.view.pan.y).toBeCloseTo(after.view.pan.y - 50, 6);
  });

  it('pans by dragging the background, and fits the map into the view', async () => {
    const page = await fresh();
    const before = await snapshot(page);
    await page.mouse.move(900, 560);
    await page.mouse.down();
    await page.mouse.move(860, 500, { steps: 4 });
    await page.mouse.up();
    const after = await snapshot(page);
    expect([after.view.pan.x - before.view.pan.x, after.view.pan.y - before.view.pan.y]).toEqual([-40, -60]);
    await page.locator('.mm-toolbar button[data-label="Fit"]').click();
    await page.waitForFunction((z) => window.cbnCanvas.session.panX !== z, after.view.pan.x);
    const svg = (await page.locator('svg.mm-canvas').boundingBox())!;
    const boxes = await page.locator('g.mm-nodes rect.mm-node-box').evaluateAll((rects) =>
      rects
        .map((r) => r.getBoundingClientRect())
        .reduce((b, r) => ({ left: Math.min(b.left, r.left), top: Math.min(b.top, r.top) }), {
          left: Infinity,
          top: Infinity,
        }),
    );
    expect(boxes.left - svg.x).toBeCloseTo(60, 0);
    expect(boxes.top - svg.y).toBeCloseTo(60, 0);
  });

  it('fades everything outside the focused branch, and a faded node still selects on click', async () => {
    const page = await fresh();
    await page.locator('g[data-node="research"]').click();
    await page.keyboard.press('f');
    const faded = await page
      .locator('g.mm-node-group.mm-faded')
      .evaluateAll((gs) => gs.map((g) => g.getAttribute('data-node')).sort());
    expect(faded).toEqual(['bizplan', 'budget', 'ideas', 'planning', 'root', 'timeline', 'travel']);
    // after the 0.35 s fade
    await page.waitForFunction(
      () => getComputedStyle(document.querySelector('g[data-node="ideas"]')!).opacity === '0.12',
    );
    await page.locator('g[data-node="ideas"] > rect').click({ force: true });
    expect((await snapshot(page)).selectedId).toBe('ideas');
  });

  it('hides a root side from its fold button and shows it again', async () => {
    const page = await fresh();
    const root = await nodeRect(page, 'root');
    const leftButton = page.locator('g[data-node="root"] .mm-collapse-btn').first();
    await leftButton.click();
    expect(await page.locator('g[data-node="research"]').count()).toBe(0);
    expect(await page.locator('g[data-node="root"] .mm-collapse-btn text').first().textContent()).toBe('+2');
    expect(await nodeRect(page, 'root')).toEqual(root);
    await leftButton.click();
    expect(await page.locator('g[data-node="research"]').count()).toBe(1);
  });
});

describe('editing text in place', () => {
  it('double click edits; Enter commits the trimmed text; keys never reach the editor', async () => {
    const page = await fresh();
    await page.evaluate(() => {
      (window as unknown as { keysSeen: string[] }).keysSeen = [];
      window.addEventListener('keydown', (e) => (window as unknown as { keysSeen: string[] }).keysSeen.push(e.key));
    });
    await page.locator('g[data-node="planning"]').dblclick();
    const field = page.locator('textarea.mm-edit-textarea');
    await field.waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
    expect(await field.inputValue()).toBe('Planning');
    expect(await field.evaluate((t: HTMLTextAreaElement) => t.selectionStart)).toBe('Planning'.length);
    await page.keyboard.type(' 2026  ');
    await page.keyboard.press('Control+s');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('next');
    expect(await field.inputValue()).toBe('Planning 2026  \nnext');
    await page.keyboard.press('Enter');
    expect(await field.count()).toBe(0);
    const s = await snapshot(page);
    const planning = (s.tree.children as { id: string; text: string }[]).find((c) => c.id === 'planning');
    expect(planning?.text).toBe('Planning 2026  \nnext');
    expect(await page.evaluate(() => (window as unknown as { keysSeen: string[] }).keysSeen)).toEqual([]);
  });

  it('Escape on a node just added removes it again and selects its parent', async () => {
    const page = await fresh();
    await page.locator('g[data-node="ideas"]').click();
    await page.keyboard.press('Tab');
    const field = page.locator('textarea.mm-edit-textarea');
    await field.waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
    await page.keyboard.type('half a thought');
    await page.keyboard.press('Escape');
    const s = await snapshot(page);
    const ideas = (s.tree.children as { id: string; children: unknown[] }[]).find((c) => c.id === 'ideas');
    expect(ideas?.children).toEqual([]);
    expect(s.selectedId).toBe('ideas');
    expect(s.editing).toBeNull();
  });

  it('clearing a node’s text and clicking away deletes the branch; Undo brings it back whole', async () => {
    const page = await fresh();
    const before = (await snapshot(page)).tree;
    await page.locator('g[data-node="planning"]').dblclick();
    await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Delete');
    await page.mouse.click(900, 600);
    let s = await snapshot(page);
    expect(JSON.stringify(s.tree)).not.toContain('"budget"');
    expect(s.selectedId).toBe('root');
    expect(await page.locator('g[data-node="planning"]').count()).toBe(0);
    await page.keyboard.press('Control+z');
    s = await snapshot(page);
    expect(s.tree).toEqual(before);
    expect(await page.locator('g[data-node="timeline"]').count()).toBe(1);
  });

  it('pressing another node commits the edit first, then selects that node', async () => {
    const page = await fresh();
    await page.locator('g[data-node="budget"]').dblclick();
    await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
    await page.keyboard.type(' 2027');
    await page.locator('g[data-node="ideas"]').click();
    const s = await snapshot(page);
    expect(JSON.stringify(s.tree)).toContain('"Budget 2027"');
    expect(s.selectedId).toBe('ideas');
  });
});

describe('note hover card', () => {
  it('shows over a noted node, survives the way onto the card, and hides after leaving', async () => {
    const page = await fresh();
    const r = await nodeRect(page, 'bizplan');
    await page.mouse.move(r.x + 20, r.y + r.height / 2);
    const card = page.locator('.mm-note-hover');
    await card.waitFor();
    expect(await card.locator('.mm-note-hover-title').textContent()).toBe('Business plan');
    const c = (await card.boundingBox())!;
    expect(Math.abs(c.x - (r.x + r.width + 10))).toBeLessThan(2);
    await page.mouse.move(c.x + 10, c.y + 10, { steps: 3 });
    await afterPageTimer(page, NOTE_HOVER_HIDE_MS + 160);
    expect(await card.count()).toBe(1);
    await page.mouse.move(20, 600);
    await card.waitFor({ state: 'detached' });
    await page.mouse.move((await nodeCentre(page, 'ideas')).x, (await nodeCentre(page, 'ideas')).y);
    await afterPageTimer(page, 300);
    expect(await card.count()).toBe(0);
  });
});
