// A read-only map: pan, zoom, fold, focus a branch and move nodes for a
// moment, never changing the document.
import { nodeColour, useLatest } from '../../shared';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import { edgePath, nodeGeometry, type LayoutBox, type MapDocument } from '../../map';
import { VIEWER_TEXTS } from './messages';
import {
  BUTTON_STEP,
  LABEL_PITCH,
  WHEEL_STEP,
  fitView,
  layoutForViewer,
  zoomAbout,
  type Offset,
  type View,
} from './viewerModel';
import './viewer.css';

interface Point {
  x: number;
  y: number;
}

type Gesture =
  | { kind: 'pan'; pointer: number; start: Point; view: View }
  | { kind: 'drag'; pointer: number; node: string; start: Point; offset: Offset }
  | { kind: 'pinch'; distance: number; scale: number };

export interface PublicMindMapViewerProps {
  tree: MapDocument;
  className?: string;
}

const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

export function PublicMindMapViewer({ tree, className }: PublicMindMapViewerProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<View>({ x: 0, y: 0, scale: 1 });
  const [folded, setFolded] = useState<ReadonlySet<string>>(() => new Set());
  const [focus, setFocus] = useState<string | null>(null);
  const [moves, setMoves] = useState<ReadonlyMap<string, Offset>>(() => new Map());
  const [selected, setSelected] = useState<string | null>(null);
  const pointers = useRef(new Map<number, Point>());
  const gesture = useRef<Gesture | null>(null);

  const layout = useMemo(
    () => layoutForViewer(tree.root, tree.image_sizes, folded, focus, moves),
    [tree, folded, focus, moves],
  );
  const layoutRef = useLatest(layout);

  const fit = useCallback(() => {
    const host = hostRef.current;
    if (!host) return;
    const next = fitView(layoutRef.current.bounds, host.clientWidth, host.clientHeight);
    if (next) setView(next);
  },[layoutRef]);

  // Fits on a new tree and whenever focus or the number of folds changes;
  // moves and resizes keep the view.
  useLayoutEffect(fit, [fit, tree, focus, folded.size]);

  const hostPoint = (clientX: number, clientY: number): Point => {
    const r = hostRef.current?.getBoundingClientRect();
    return { x: clientX - (r?.left ?? 0), y: clientY - (r?.top ?? 0) };
  };

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    // Not passive: the page must not scroll under the map.
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const p = hostPoint(e.clientX, e.clientY);
      setView((v) => zoomAbout(v, e.deltaY < 0 ? v.scale * WHEEL_STEP : v.scale / WHEEL_STEP, p.x, p.y));
    };
    host.addEventListener('wheel', onWheel, { passive: false });
    return () => host.removeEventListener('wheel', onWheel);
  }, []);

  const zoomButton = (factor: number) => {
    const host = hostRef.current;
    if (!host) return;
    setView((v) => zoomAbout(v, v.scale * factor, host.clientWidth / 2, host.clientHeight / 2));
  };

  const toggleFold = (id: string) =>
    setFolded((f) => {
      const next = new Set(f);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    if (target.closest('[data-viewer-control]')) return;
    const p = hostPoint(e.clientX, e.clientY);
    pointers.current.set(e.pointerId, p);
    if (pointers.current.size === 2) {
      const [a, b] = [...pointers.current.values()] as [Point, Point];
      gesture.current = { kind: 'pinch', distance: distance(a, b), scale: view.scale };
      return;
    }
    if (pointers.current.size !== 1) return;
    const nodeId = target.closest('[data-node-id]')?.getAttribute('data-node-id');
    if (nodeId) {
      gesture.current = { kind: 'drag', pointer: e.pointerId, node: nodeId, start: p, offset: moves.get(nodeId) ?? { dx: 0, dy: 0 } };
      setSelected(nodeId);
    } else {
      e.currentTarget.setPointerCapture?.(e.pointerId);
      gesture.current = { kind: 'pan', pointer: e.pointerId, start: p, view };
    }
  };

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!pointers.current.has(e.pointerId)) return;
    const p = hostPoint(e.clientX, e.clientY);
    pointers.current.set(e.pointerId, p);
    const g = gesture.current;
    if (!g) return;
    if (g.kind === 'pinch') {
      if (pointers.current.size < 2 || g.distance <= 0) return;
      const [a, b] = [...pointers.current.values()] as [Point, Point];
      const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
      setView((v) => zoomAbout(v, g.scale * (distance(a, b) / g.distance), mid.x, mid.y));
    } else if (g.kind === 'drag' && g.pointer === e.pointerId) {
      const scale = view.scale;
      setMoves((m) =>
        new Map(m).set(g.node, {
          dx: g.offset.dx + (p.x - g.start.x) / scale,
          dy: g.offset.dy + (p.y - g.start.y) / scale,
        }),
      );
    } else if (g.kind === 'pan' && g.pointer === e.pointerId) {
      setView({ ...g.view, x: g.view.x + p.x - g.start.x, y: g.view.y + p.y - g.start.y });
    }
  };

  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    pointers.current.delete(e.pointerId);
    const g = gesture.current;
    if (!g) return;
    if (g.kind === 'pinch' ? pointers.current.size < 2 : g.pointer === e.pointerId) gesture.current = null;
  };

  const rootId = layout.shown.id;
  const focusLabel = focus ? (layout.shown.text ?? '').split('\n')[0]?.trim() || 'branch' : '';

  return (
    <div
      ref={hostRef}
      className={`cbn-viewer${className ? ` ${className}` : ''}`}
      data-testid="public-viewer"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
    >
      <svg className="cbn-viewer-svg" width="100%" height="100%">
        <g transform={`translate(${view.x}, ${view.y}) scale(${view.scale})`}>
          {layout.boxes.map((box) => (
            <Connections key={`e-${box.node.id}`} box={box} byId={layout.byId} folded={folded} />
          ))}
          {layout.boxes.map((box) => (
            <ViewerNode
              key={box.node.id}
              box={box}
              isRoot={box.node.id === rootId}
              selected={selected === box.node.id}
              folded={folded.has(box.node.id)}
              onToggle={toggleFold}
              onFocus={setFocus}
            />
          ))}
        </g>
      </svg>
      {focus ? (
        <button
          type="button"
          className="cbn-viewer-pill"
          data-viewer-control
          title={VIEWER_TEXTS.showAllTitle}
          onClick={() => setFocus(null)}
        >
          {VIEWER_TEXTS.focusedOn(focusLabel)}
        </button>
      ) : null}
      <div className="cbn-viewer-controls" data-viewer-control>
        <button type="button" title={VIEWER_TEXTS.zoomIn} aria-label={VIEWER_TEXTS.zoomIn} onClick={() => zoomButton(BUTTON_STEP)}>
          +
        </button>
        <button type="button" title={VIEWER_TEXTS.zoomOut} aria-label={VIEWER_TEXTS.zoomOut} onClick={() => zoomButton(1 / BUTTON_STEP)}>
          −
        </button>
        <button type="button" title={VIEWER_TEXTS.fit} aria-label={VIEWER_TEXTS.fit} onClick={fit}>
          Fit
        </button>
        {moves.size > 0 ? (
          <button type="button" title={VIEWER_TEXTS.undoMoves} aria-label={VIEWER_TEXTS.undoMoves} onClick={() => setMoves(new Map())}>
            ↺
          </button>
        ) : null}
      </div>
      <div className="cbn-viewer-hint">{VIEWER_TEXTS.hint}</div>
    </div>
  );
}

function Connections({
  box,
  byId,
  folded,
}: {
  box: LayoutBox;
  byId: Map<string, LayoutBox>;
  folded: ReadonlySet<string>;
}) {
  if (folded.has(box.node.id)) return null;
  const from = box;
  const cy = from.y + from.h / 2;
  return (
    <>
      {(box.node.children ?? []).map((child) => {
        const to = byId.get(child.id);
        if (!to) return null;
        const left = to.direction === 'left';
        const x1 = left ? from.x : from.x + from.w;
        const x2 = left ? to.x + to.w : to.x;
        return <path key={child.id} className="cbn-viewer-edge" d={edgePath(x1, cy, x2, to.y + to.h / 2)} />;
      })}
    </>
  );
}

interface ViewerNodeProps {
  box: LayoutBox;
  isRoot: boolean;
  selected: boolean;
  folded: boolean;
  onToggle: (id: string) => void;
  onFocus: (id: string) => void;
}

function ViewerNode({ box, isRoot, selected, folded, onToggle, onFocus }: ViewerNodeProps) {
  const node = box.node;
  const g = nodeGeometry(box, box.parts);
  const lines = box.parts.lines;
  const hasChildren = (node.children ?? []).length > 0;
  const own = nodeColour(node.color);
  const coloured = own !== null;
  const fill = own ?? isRoot ? 'var(--cbn-root-fill)' : 'var(--cbn-node-fill)';
  const textFill = isRoot || coloured ? 'var(--cbn-root-text)' : 'var(--cbn-node-text)';
  const image = box.parts.image;
  const thumb = image && /^data:image\//i.test(image.thumb) ? image.thumb : null;
  const clipId = `cbn-clip-${node.id.replace(/[^a-zA-Z0-9_-]/g, '_')}`;
  const toggleX = box.direction === 'left' && !isRoot ? box.x - 9 : box.x + box.w + 9;
  const centre = g.centreY;
  return (
    <g
      data-node-id={node.id}
      className="cbn-viewer-node"
      onDoubleClick={() => {
        if (hasChildren) onFocus(node.id);
      }}
    >
      <rect
        x={box.x}
        y={box.y}
        width={box.w}
        height={box.h}
        rx={isRoot ? box.h / 2 : 10}
        fill={fill}
        stroke={selected ? 'var(--cbn-accent, #6366f1)' : 'var(--cbn-node-stroke)'}
        strokeWidth={selected ? 2.5 : 1.5}
      />
      {image && thumb ? (
        <>
          <clipPath id={clipId}>
            <rect x={box.x + (box.w - image.w) / 2} y={g.imageY} width={image.w} height={image.h} rx={5} />
          </clipPath>
          <image
            href={thumb}
            x={box.x + (box.w - image.w) / 2}
            y={g.imageY}
            width={image.w}
            height={image.h}
            clipPath={`url(#${clipId})`}
          />
        </>
      ) : null}
      {lines.map((line, i) => (
        <text
          key={i}
          x={box.x + box.w / 2}
          y={centre + (i - (lines.length - 1) / 2) * LABEL_PITCH + 5}
          textAnchor="middle"
          className="cbn-viewer-label"
          fill={textFill}
        >
          {line}
        </text>
      ))}
      {hasChildren ? (
        <g
          className="cbn-viewer-toggle"
          data-viewer-control
          onPointerDown={(e) => e.stopPropagation()}
          onClick={() => onToggle(node.id)}
          onDoubleClick={(e) => e.stopPropagation()}
        >
          <circle cx={toggleX} cy={centre} r={7} />
          <text x={toggleX} y={centre + 3.5} textAnchor="middle">
            {folded ? String(node.children.length) : '−'}
          </text>
        </g>
      ) : null}
    </g>
  );
}
