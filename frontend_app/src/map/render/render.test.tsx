import { act, fireEvent, render } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { MapNode } from '../document';
import { renderToStaticMarkup } from 'react-dom/server';
import { LayoutCache, layoutTree, type LayoutBox, type LayoutMap } from '../layout/layoutTree';
import { updateNode } from '../treeEdits';
import { forceTextWidthFallback } from '../layout/textWidth';
import { node } from '../test/fixtures';
import { generatedTree } from '../test/generatedTree';
import { Connections } from './Connections';
import { Nodes, type MapRect, type NodesProps } from './Nodes';

beforeAll(() => forceTextWidthFallback());

const HOSTILE = '<img src=x onerror=alert(1)>';
const THUMB = 'data:image/webp;base64,AAAA';

function sampleMap(): MapNode {
  const c = node('c', { link: { type: 'vault', id: 'v1', label: 'Plans' }, startDate: '2026-12-15T09:30' });
  const root = node('root', { text: 'Central Topic' }, [
    node('a', { color: '#3b82f6', checked: true }, [
      node('a1', { checked: true }),
      node('a2', { checked: false, text: HOSTILE, tags: [HOSTILE] }),
    ]),
    node('b', { side: 'left', collapsed: true }, [node('b1'), node('b2')]),
    c,
  ]);
  // Set past the normaliser (which drops the first): the drawing judges every link itself too.
  c.urls = [
    { url: 'javascript:alert(1)', label: HOSTILE },
    { url: ' example.com/x ', label: '' },
  ];
  return root;
}

function draw(root: MapNode, props: Partial<NodesProps> = {}) {
  const layout = layoutTree(root, 0, 0);
  const view = render(
    <svg>
      <Connections root={root} layout={layout} hiddenSides={props.hiddenSides} focusSet={props.focusSet} />
      <Nodes root={root} layout={layout} {...props} />
    </svg>,
  );
  const group = (id: string) => view.container.querySelector(`g[data-node="${id}"]`) as SVGGElement | null;
  return { ...view, layout, group };
}

describe('node drawing', () => {
  it('draws document texts as SVG text only, never as markup', () => {
    const { container, group } = draw(sampleMap());
    expect(container.querySelector('img, foreignObject, script')).toBeNull();
    expect(group('a2')?.querySelector('.mm-node-text')?.textContent).toBe(HOSTILE);
    expect(group('a2')?.querySelector('.mm-node-tag text')?.textContent).toBe('<img src=x on…');
    expect(group('c')?.querySelector('.mm-url-link')?.textContent).toBe(HOSTILE);
    for (const el of container.querySelectorAll('*')) {
      for (const attr of el.getAttributeNames()) expect(attr.startsWith('on')).toBe(false);
    }
  });

  it('draws groups in pre-order with the state classes and the look of root, own colour and plain nodes', () => {
    const { container, group } = draw(sampleMap(), {
      selectedId: 'a',
      multiSelection: new Set(['a1']),
      dropTargetId: 'c',
      liftedId: 'a2',
      focusSet: new Set(['a', 'a1']),
    });
    expect([...container.querySelectorAll('g[data-node]')].map((g) => g.getAttribute('data-node'))).toEqual([
      'root',
      'a',
      'a1',
      'a2',
      'b',
      'c',
    ]);
    expect(group('a')?.getAttribute('class')).toBe('mm-node-group mm-selected');
    expect(group('a1')?.getAttribute('class')).toBe('mm-node-group mm-multi-selected');
    expect(group('c')?.getAttribute('class')).toBe('mm-node-group mm-drop-target mm-faded');
    expect(group('a2')?.getAttribute('class')).toBe('mm-node-group mm-lifted mm-faded');

    const rect = (id: string) => group(id)?.querySelector('rect.mm-node-box');
    expect(rect('root')?.getAttribute('rx')).toBe('18');
    expect(rect('root')?.getAttribute('fill')).toBe('var(--mm-root-fill)');
    expect(group('root')?.querySelector('.mm-node-text')?.getAttribute('font-size')).toBe('15');
    expect(rect('a')?.getAttribute('class')).toBe('mm-node-box mm-node-selected');
    expect([
      rect('a')?.getAttribute('fill'),
      rect('a')?.getAttribute('stroke'),
      rect('a')?.getAttribute('stroke-width'),
    ]).toEqual(['#3b82f6', 'var(--accent)', '2.5']);
    expect(group('a')?.querySelector('.mm-node-text')?.getAttribute('fill')).toBe('#ffffff');
    expect([
      rect('c')?.getAttribute('stroke'),
      rect('c')?.getAttribute('stroke-width'),
      rect('c')?.getAttribute('rx'),
    ]).toEqual(['#22c55e', '3', '8']);
    expect(group('a1')?.style.cursor).toBe('pointer');
  });

  it('draws connections parents first with inherited colours, fading those outside the focus', () => {
    const { container } = draw(sampleMap(), { focusSet: new Set(['a']) });
    const paths = [...container.querySelectorAll('path.mm-connection')];
    // b is collapsed: its children have no connections
    expect(paths).toHaveLength(5);
    const [toA, toB, toC, toA1, toA2] = paths;
    expect(toA?.getAttribute('stroke')).toBe('#3b82f6');
    expect(toA1?.getAttribute('stroke')).toBe('#3b82f6');
    expect(toA2?.getAttribute('class')).toBe('mm-connection');
    expect(toB?.getAttribute('stroke')).toBe('var(--mm-connection, #7C3AED)');
    expect(toB?.getAttribute('d')).toMatch(/^M 0,/); // from the root's left edge
    expect(toC?.getAttribute('class')).toBe('mm-connection mm-faded');
    expect(toC?.getAttribute('opacity')).toBe('0.2');
    expect(toC?.getAttribute('stroke-linecap')).toBe('round');
  });

  it('leaves out a hidden root side with its subtree, and the root button shows its count', () => {
    const root = node('root', {}, [node('l', { side: 'left' }, [node('l1')]), node('r')]);
    const { container, group } = draw(root, { hiddenSides: { left: true } });
    expect(group('l')).toBeNull();
    expect(group('l1')).toBeNull();
    expect(container.querySelectorAll('path.mm-connection')).toHaveLength(1);
    const labels = [...(group('root')?.querySelectorAll('.mm-collapse-btn text') ?? [])].map((t) => t.textContent);
    expect(labels).toEqual(['+1', '−']);
  });

  it('shows fold buttons, the checked count, tag chips and the date badge', () => {
    const m = sampleMap();
    m.children[2]!.tags = ['one', 'two', 'three', 'four', 'five', 'six', 'seven'];
    const { group } = draw(m);
    expect(group('b')?.querySelector('.mm-collapse-btn text')?.textContent).toBe('+2');
    expect(group('a')?.querySelector('.mm-collapse-btn text')?.textContent).toBe('−');
    expect(group('c')?.querySelector('.mm-collapse-btn')).toBeNull();
    expect(group('a')?.querySelector('.mm-node-check-count')?.textContent).toBe('1/2');
    expect(group('c')?.querySelectorAll('.mm-node-tag')).toHaveLength(5);
    expect([...(group('c')?.querySelectorAll('.mm-node-dates text') ?? [])].map((t) => t.textContent)).toEqual([
      '15.12.26 09:30',
      '–',
    ]);
  });

  it('opens web links only through the link policy, and the vault link by its id', () => {
    const onOpenWebLink = vi.fn();
    const onOpenVault = vi.fn();
    const { group } = draw(sampleMap(), { onOpenWebLink, onOpenVault });
    const links = group('c')!.querySelectorAll('.mm-url-link');
    fireEvent.click(links[0]!);
    expect(onOpenWebLink).not.toHaveBeenCalled();
    fireEvent.click(links[1]!);
    expect(onOpenWebLink).toHaveBeenCalledWith('https://example.com/x');
    expect(links[1]?.getAttribute('class')).toBe('mm-url-link');
    fireEvent.click(group('c')!.querySelector('.mm-vault-link')!);
    expect(onOpenVault).toHaveBeenCalledWith('v1');
  });

  it('reports clicks on the checkbox, the progress pie and the fold button', () => {
    const onToggleCheckbox = vi.fn();
    const onCycleProgress = vi.fn();
    const onToggleCollapse = vi.fn();
    const root = node('root', {}, [node('p', { checked: false, progress: 25 }, [node('k')])]);
    const { group } = draw(root, { onToggleCheckbox, onCycleProgress, onToggleCollapse });
    fireEvent.click(group('p')!.querySelector('.mm-checkbox-g')!);
    fireEvent.click(group('p')!.querySelector('.mm-node-progress')!);
    fireEvent.click(group('p')!.querySelector('.mm-collapse-btn')!);
    expect([onToggleCheckbox.mock.calls, onCycleProgress.mock.calls, onToggleCollapse.mock.calls]).toEqual([
      [['p']],
      [['p']],
      [['p']],
    ]);
    expect(group('p')?.querySelector('.mm-node-progress text')?.textContent).toBe('25%');
  });

  it('shows embedded pictures only, and the sharper copy with the small picture kept aside', () => {
    const root = node('root', {}, [
      node('p', { image: { thumb: THUMB, w: 64, h: 64, name: HOSTILE } }),
      node('q', { image: { thumb: 'https://tracker.example/pixel.png', w: 64, h: 64 } }),
      node('s', { image: { thumb: THUMB, w: 64, h: 64, size: 'L' } }),
    ]);
    const { group } = draw(root, { sharperPicture: (n) => (n.id === 's' ? 'blob:http://localhost/s' : null) });
    const p = group('p')!.querySelector('image.mm-node-image')!;
    expect(p.getAttribute('href')).toBe(THUMB);
    expect(p.hasAttribute('data-glyph')).toBe(false);
    expect(p.querySelector('title')?.textContent).toBe(HOSTILE);
    expect(group('q')!.querySelector('image')).toBeNull();
    const s = group('s')!.querySelector('image')!;
    expect([s.getAttribute('href'), s.getAttribute('data-glyph'), s.getAttribute('width')]).toEqual([
      'blob:http://localhost/s',
      THUMB,
      '256',
    ]);
    expect(group('s')!.querySelector('title')?.textContent).toBe('Image');
  });

  it('paints only plain colour texts from the document', () => {
    const root = node('root', {}, [node('x', { color: 'url(https://tracker.example/a.svg#p)' }, [node('y')])]);
    const { container, group } = draw(root);
    expect(group('x')?.querySelector('rect')?.getAttribute('fill')).toBe('var(--mm-node-fill)');
    for (const p of container.querySelectorAll('path.mm-connection')) {
      expect(p.getAttribute('stroke')).toBe('var(--mm-connection, #7C3AED)');
    }
  });

  it('hides icons and puts the in-place editor in place of the text while editing', () => {
    const root = node('root', {}, [node('e', { icons: ['Star', 'Unknown', 'Flag'] })]);
    const plain = draw(root);
    expect(plain.group('e')?.querySelectorAll('svg.mm-node-icon')).toHaveLength(2);
    plain.unmount();
    const editing = draw(root, { editingId: 'e', renderEditor: () => <rect className="editor-here" /> });
    expect(editing.group('e')?.querySelectorAll('svg.mm-node-icon')).toHaveLength(0);
    expect(editing.group('e')?.querySelector('.editor-here')).not.toBeNull();
    expect(editing.group('e')?.querySelector('.mm-node-text')).toBeNull();
  });
});

describe('drawing a part of the map', () => {
  it('draws only nodes and curves that meet the area, and always the selected node', () => {
    const root = node('root', {}, [
      node('near'),
      node('far', { customX: 5000, customY: 5000 }),
      node('chosen', { customX: -5000, customY: 0 }),
    ]);
    const layout = layoutTree(root, 0, 0);
    const area = { x: -200, y: -200, w: 600, h: 400 };
    const view = render(
      <svg>
        <Connections root={root} layout={layout} visibleArea={area} />
        <Nodes root={root} layout={layout} selectedId="chosen" visibleArea={area} />
      </svg>,
    );
    const drawn = [...view.container.querySelectorAll('g[data-node]')].map((g) => g.getAttribute('data-node'));
    expect(drawn.sort()).toEqual(['chosen', 'near', 'root']);
    // The curve to a far node still shows while it crosses the area.
    expect(view.container.querySelectorAll('path.mm-connection')).toHaveLength(3);
    const away = { x: 10_000, y: 10_000, w: 100, h: 100 };
    view.rerender(
      <svg>
        <Connections root={root} layout={layout} visibleArea={away} />
        <Nodes root={root} layout={layout} selectedId="chosen" visibleArea={away} />
      </svg>,
    );
    expect(view.container.querySelectorAll('path.mm-connection')).toHaveLength(0);
    expect([...view.container.querySelectorAll('g[data-node]')].map((g) => g.getAttribute('data-node'))).toEqual([
      'chosen',
    ]);
  });
});

describe('skipping branches out of view', () => {
  // The layout that tells subtree rectangles against a plain copy of it,
  // which makes the drawing walk every node.
  const tree = generatedTree({
    count: 400,
    seed: 5,
    minKids: 1,
    kidSpread: 5,
    makeChild: (made, parent, i) =>
      node(`n${made}`, {
        text: `Node ${made}`,
        side: parent.id === 'root' && i % 2 ? 'left' : undefined,
        color: made % 17 === 0 ? '#3b82f6' : undefined,
        startDate: made % 13 === 0 ? '2026-12-15T09:30' : undefined,
        customX: made === 40 ? 900 : undefined,
        customY: made === 40 ? -700 : undefined,
      }),
  });
  const cached = layoutTree(tree, 0, 0, undefined, new LayoutCache());
  const plain = new Map(cached);
  const markup = (layout: LayoutMap, area: { x: number; y: number; w: number; h: number }, selectedId: string) =>
    renderToStaticMarkup(
      <svg>
        <Connections root={tree} layout={layout} visibleArea={area} />
        <Nodes root={tree} layout={layout} selectedId={selectedId} visibleArea={area} />
      </svg>,
    );

  it.each([
    ['around the root', { x: -300, y: -300, w: 800, h: 600 }, 'root'],
    ['deep on the right', { x: 600, y: 200, w: 500, h: 300 }, 'n100'],
    ['deep on the left, the selection far away', { x: -900, y: -400, w: 500, h: 300 }, 'n390'],
    ['a thin strip across a date badge', { x: -2000, y: -60, w: 4000, h: 30 }, 'root'],
    ['around the node placed by hand', { x: 850, y: -750, w: 200, h: 120 }, 'root'],
    ['nowhere', { x: 50_000, y: 50_000, w: 10, h: 10 }, 'n7'],
  ])('draws the same as a full walk: %s', (_name, area, selectedId) => {
    const drawn = markup(cached, area, selectedId);
    expect(drawn).toEqual(markup(plain, area, selectedId));
    expect(drawn).toContain(`data-node="${selectedId}"`);
  });

  it('finds a selection out of view by its box, not by walking the whole map', () => {
    let asked = 0;
    const counting = new Proxy(cached, {
      get(target, key) {
        if (key === 'has')
          return (id: string) => {
            asked += 1;
            return target.has(id);
          };
        const value: unknown = Reflect.get(target, key, target);
        return typeof value === 'function' ? (value as (...args: unknown[]) => unknown).bind(target) : value;
      },
    });
    const area = { x: -900, y: -400, w: 500, h: 300 };
    const drawn = markup(counting, area, 'n390');
    expect(drawn).toContain('data-node="n390"');
    expect(asked).toBeLessThan(cached.size / 2);
  });
});

describe('drawing new nodes around the view a frame later', () => {
  // A column of branches: folding one moves its followers up into the drawn area.
  const column = () =>
    node(
      'root',
      {},
      Array.from({ length: 40 }, (_, i) =>
        node(
          `c${i}`,
          {},
          Array.from({ length: i === 12 ? 20 : 2 }, (_, k) => node(`c${i}k${k}`)),
        ),
      ),
    );
  const ids = (host: HTMLElement) =>
    [...host.querySelectorAll<SVGGElement>('g[data-node]')].map((g) => g.dataset.node as string).sort();
  const curves = (host: HTMLElement) => host.querySelectorAll('path.mm-connection').length;
  // Each node's group transform, by id.
  const places = (host: HTMLElement) =>
    new Map(
      [...host.querySelectorAll<SVGGElement>('g[data-node]')].map((g) => [
        g.dataset.node as string,
        g.parentElement?.getAttribute('transform'),
      ]),
    );

  it('draws what the view shows at once, the rest after the next frame, and then as a whole drawing does', () => {
    vi.useFakeTimers();
    try {
      const cache = new LayoutCache();
      let tree = column();
      let layout = layoutTree(tree, 0, 0, undefined, cache);
      const mid = layout.get('c20') as LayoutBox;
      const area = { x: -400, y: mid.y - 600, w: 1200, h: 1200 };
      let now = { x: -400, y: mid.y - 60, w: 1200, h: 120 };
      const scene = (nowArea?: () => MapRect) => (
        <svg>
          <Connections root={tree} layout={layout} visibleArea={area} nowArea={nowArea} />
          <Nodes root={tree} layout={layout} selectedId="c0" visibleArea={area} nowArea={nowArea} />
        </svg>
      );
      const whole = () => {
        const plain = render(scene());
        const out = { ids: ids(plain.container), html: plain.container.innerHTML };
        plain.unmount();
        return out;
      };
      const view = render(scene(() => now));
      const first = ids(view.container);
      // The view's nodes and the selected one, far above it.
      expect(first).toContain('c20');
      expect(first).toContain('c0');
      expect(first).not.toContain('c15');
      expect(first.length).toBeLessThan(whole().ids.length);
      act(() => void vi.runAllTimers());
      expect(view.container.innerHTML).toBe(whole().html);

      // Folding a branch above the view: what was drawn stays, nodes moved up
      // into the area from below wait for the next frame, and nodes that
      // left the area (the folded branch's, those moved up past its edge)
      // stay where they were, off the view, until then.
      const before = new Set(ids(view.container));
      const placeBefore = places(view.container);
      tree = updateNode(tree, 'c12', (n) => void (n.collapsed = true)) as MapNode;
      layout = layoutTree(tree, 0, 0, undefined, cache);
      view.rerender(scene(() => now));
      const folded = whole();
      const drawnNow = ids(view.container);
      const entering = folded.ids.filter((id) => !before.has(id as string));
      const leaving = [...before].filter((id) => !folded.ids.includes(id));
      expect(entering.length).toBeGreaterThan(0);
      expect(leaving).toEqual(expect.arrayContaining(['c13', 'c13k1']));
      expect(drawnNow).toEqual([...folded.ids.filter((id) => !entering.includes(id)), ...leaving].sort());
      const placeNow = places(view.container);
      for (const id of leaving) expect(placeNow.get(id)).toBe(placeBefore.get(id));
      expect(curves(view.container)).toBeLessThan((folded.html.match(/mm-connection/g) ?? []).length);
      act(() => void vi.runAllTimers());
      expect(view.container.innerHTML).toBe(folded.html);

      // Folding a branch in the view and one below it: the nodes in the view
      // leave at once, those off it after the next frame.
      const c20 = layout.get('c20') as LayoutBox;
      now = { x: -400, y: c20.y - 60, w: 1200, h: 120 };
      view.rerender(scene(() => now));
      act(() => void vi.runAllTimers());
      expect(ids(view.container)).toEqual(expect.arrayContaining(['c20k0', 'c26k0']));
      tree = updateNode(tree, 'c20', (n) => void (n.collapsed = true)) as MapNode;
      tree = updateNode(tree, 'c26', (n) => void (n.collapsed = true)) as MapNode;
      layout = layoutTree(tree, 0, 0, undefined, cache);
      view.rerender(scene(() => now));
      expect(ids(view.container)).not.toContain('c20k0');
      expect(ids(view.container)).not.toContain('c20k1');
      expect(ids(view.container)).toEqual(expect.arrayContaining(['c26k0', 'c26k1']));

      // A second change before the next frame: what the first left off the
      // view leaves then, and nothing more stays.
      tree = updateNode(tree, 'c22', (n) => void (n.collapsed = true)) as MapNode;
      layout = layoutTree(tree, 0, 0, undefined, cache);
      view.rerender(scene(() => now));
      const wanted = new Set(whole().ids);
      expect(ids(view.container).filter((id) => !wanted.has(id))).toEqual([]);
      act(() => void vi.runAllTimers());
      expect(view.container.innerHTML).toBe(whole().html);
    } finally {
      vi.useRealTimers();
    }
  });
});
