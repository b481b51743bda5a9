import { render } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forceTextWidthFallback, layoutTree, type MapNode } from '../../map';
import { MapCanvas, type MapCanvasHandle, type MapCanvasProps } from './MapCanvas';
import { node } from './test/fixtures';
import type { View } from './viewTransform';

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
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue({
      x: 0,
      y: 0,
      left: 0,
      top: 0,
      width: 800,
      height: 600,
      right: 800,
      bottom: 600,
      toJSON: () => ({}),
    } as DOMRect);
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
