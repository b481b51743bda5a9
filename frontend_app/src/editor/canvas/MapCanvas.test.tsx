import { act, render } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forceTextWidthFallback, layoutTree, Nodes, type LayoutBox, type MapNode } from '../../map';
import { MapCanvas, type MapCanvasHandle, type MapCanvasProps } from './MapCanvas';
import { mockStageRect, node } from './test/fixtures';
import type { View } from './viewTransform';

// Counts the node layer's renders; it draws as it does in the app.
vi.mock('../../map', async (importOriginal) => {
  const map = await importOriginal<typeof import('../../map')>();
  return { ...map, Nodes: vi.fn(map.Nodes) };
});

const tree: MapNode = node('root', { text: 'R' }, [node('far', { customX: 2000, customY: 0 }), node('near')]);
const layout = layoutTree(tree, 0, 0);

function setup(overrides: Partial<MapCanvasProps> = {}) {
  const views: View[] = [];
  const ref = createRef<MapCanvasHandle>();
  const props: MapCanvasProps = {
    tree,
    layout,
    selectedId: 'far',
    multiSelection: new Set(),
    onSelectionChange: () => undefined,
    view: { pan: { x: 100, y: 300 }, zoom: 1 },
    onViewChange: (v) => views.push(v),
    onCommit: () => undefined,
    editing: null,
    onEditingChange: () => undefined,
    documentKey: 'doc-1',
    ...overrides,
  };
  const utils = render(<MapCanvas ref={ref} {...props} />);
  return { ...utils, views, ref, props };
}

describe('the canvas component', () => {
  beforeEach(() => {
    forceTextWidthFallback();
    mockStageRect();
  });
  afterEach(() => vi.restoreAllMocks());

  it('keeps the stored pan when a document opens, then brings later selections into view', () => {
    const { views, rerender, props } = setup();
    expect(views).toEqual([]);
    rerender(<MapCanvas {...props} selectedId="near" />);
    rerender(<MapCanvas {...props} selectedId="far" />);
    // the off-screen node's right edge comes to 740
    const box = layout.get('far')!;
    expect(views.at(-1)!.pan.x).toBe(740 - box.w - box.x);
  });

  it('skips once more when another document opens', () => {
    const { views, rerender, props } = setup({ selectedId: 'near' });
    rerender(<MapCanvas {...props} selectedId="far" documentKey="doc-2" />);
    expect(views).toEqual([]);
  });

  it('stays put when the host turns bringing into view off', () => {
    const { views, rerender, props } = setup({ selectedId: 'near', autoBringIntoView: false });
    rerender(<MapCanvas {...props} selectedId="far" />);
    expect(views).toEqual([]);
  });

  it('zooms about the centre and fits the map through its handle', () => {
    const { views, ref } = setup();
    ref.current!.zoomAtCentre(0.15);
    expect(views.at(-1)).toEqual({ pan: { x: 400 - 300 * 1.15, y: 300 }, zoom: 1.15 });
    ref.current!.fitView();
    expect(views.at(-1)!.pan.x).toBe(60 - layout.get('root')!.x * views.at(-1)!.zoom);
  });
});

describe('the drawn area of a large map', () => {
  // 2,000 nodes in a column, 44 px apart: a view of 600 px shows a few dozen.
  const big = node(
    'root',
    {},
    Array.from({ length: 2000 }, (_, i) => node(`c${i}`)),
  );
  const bigLayout = layoutTree(big, 0, 0);
  const drawn = (host: HTMLElement) =>
    new Set([...host.querySelectorAll<SVGGElement>('g[data-node]')].map((g) => g.dataset.node as string));
  // The view with its top edge at node `id`'s top, at zoom 1.
  const viewAt = (id: string): View => {
    const b = bigLayout.get(id) as LayoutBox;
    return { pan: { x: 100 - b.x, y: -b.y }, zoom: 1 };
  };
  // Frames pass until nothing waits: the wider area, then what it brings in.
  const frames = (host: HTMLElement) => {
    for (let i = 0; i < 3; i++) act(() => void vi.runAllTimers());
    return drawn(host);
  };

  beforeEach(() => {
    vi.useFakeTimers();
    forceTextWidthFallback();
    mockStageRect();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function open(view: View) {
    const props: MapCanvasProps = {
      tree: big,
      layout: bigLayout,
      selectedId: 'root',
      multiSelection: new Set(),
      onSelectionChange: () => undefined,
      view,
      onViewChange: () => undefined,
      onCommit: () => undefined,
      editing: null,
      onEditingChange: () => undefined,
      documentKey: 'big',
      autoBringIntoView: false,
    };
    const utils = render(<MapCanvas {...props} />);
    const show = (next: View) => utils.rerender(<MapCanvas {...props} view={next} />);
    return { ...utils, show };
  }

  it('opens on the view alone, then keeps a wider area while the view pans inside it', () => {
    const { container, show } = open(viewAt('c1000'));
    const opening = drawn(container);
    expect(opening).toContain('c1000');
    expect(opening).toContain('c1010');
    // a view's height above: only in the wider area
    expect(opening).not.toContain('c990');
    const wide = frames(container);
    expect(wide).toContain('c990');
    expect(wide).toContain('c1025');
    expect(wide.size).toBeGreaterThan(2 * opening.size);

    // Half a view down and back stays inside: the node layer is not drawn again.
    const renders = vi.mocked(Nodes).mock.calls.length;
    show(viewAt('c1007'));
    show(viewAt('c993'));
    expect(vi.mocked(Nodes).mock.calls.length).toBe(renders);
    expect(drawn(container)).toEqual(wide);

    // Leaving it moves the area on.
    show(viewAt('c1100'));
    const moved = frames(container);
    expect(moved).toContain('c1100');
    expect(moved).not.toContain('c1000');
  });

  it('draws at once the nodes of a view the host jumps to', () => {
    const { container, show } = open(viewAt('c100'));
    frames(container);
    // No frame passes: the new view's nodes must be drawn in this one.
    show(viewAt('c1500'));
    const now = drawn(container);
    for (const id of ['c1500', 'c1505', 'c1510']) expect(now).toContain(id);
  });
});
