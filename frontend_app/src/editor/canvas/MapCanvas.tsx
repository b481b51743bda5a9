// The map editor's canvas: draws the laid-out tree and turns pointer, wheel
// and touch input into view changes, selections, drags and text edits. The
// geometry and gestures live in the pure modules beside it; this component
// only wires events to them. The document, the selection, the view and the
// editing state belong to the host (MapEditor), which the canvas tells of
// every change.
import {
  forwardRef,
  memo,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactElement,
  type ReactNode,
} from 'react';
import {
  Connections,
  Nodes,
  editorCommands,
  prepareTreeLookups,
  type CommandContext,
  type CommandOutcome,
  type LayoutBox,
  type LayoutMap,
  type MapNode,
  type MapRect,
  type NodeDrawHandlers,
  type RootSide,
} from '../../map';
import { useLatest } from '../../shared';
import '../styles/editor.css';
import { bandRect, nodesInBand, type Band } from './bandSelection';
import { bringBoxIntoView } from './bringIntoView';
import { registerTap, type TapMemory } from './doubleTap';
import { pressDrag } from './dragMachine';
import { drawnBoxes, hiddenSideIds } from './drawnBoxes';
import { fitView as fitViewOf, viewShowsAnyBox } from './fitView';
import { InPlaceTextField } from './InPlaceTextField';
import { NoteHoverCard, type NoteHoverRenderProps } from './NoteHoverCard';
import { nodeAtPoint as nodeAtPointOf } from './nodeAtPoint';
import { NoteHoverTimer } from './NoteHoverTimer';
import type { EditingState } from './textEdit';
import { inTextField, nodeIdOf } from './eventTargets';
import { idleGesture, type Gesture } from './gesture';
import { useCanvasTextEdit } from './useCanvasTextEdit';
import { useNodeDrag } from './useNodeDrag';
import { usePhoneLayout } from './usePhoneLayout';
import { useWheelAndTouch } from './useWheelAndTouch';
import { DRAWN_MARGIN, drawnArea, OPENING_MARGIN, viewArea, type StageSize } from './visibleArea';
import { beginPan, continuePan, toCanvas, zoomBy, type View } from './viewTransform';

export type { NoteHoverRenderProps };

export interface MapCanvasProps {
  tree: MapNode;
  /** The layout of `tree`, computed once per tree change and shared with navigation. */
  layout: LayoutMap;
  selectedId: string;
  multiSelection: ReadonlySet<string>;
  onSelectionChange: (selectedId: string, multiSelection: ReadonlySet<string>) => void;
  view: View;
  onViewChange: (view: View) => void;
  /** Commits a new tree (and the selection it brings); the host pushes it on the undo history. */
  onCommit: (outcome: CommandOutcome) => void;
  editing: EditingState | null;
  onEditingChange: (editing: EditingState | null) => void;
  /** The text field of the edited node has the focus (on the phone layout: editing has started). */
  onEditFieldFocus?: () => void;
  /** The focused branch while focus mode is on; empty or absent: no focus. */
  focusSet?: ReadonlySet<string>;
  hiddenSides?: Partial<Record<RootSide, boolean>>;
  onToggleRootSide?: (side: RootSide) => void;
  searchHits?: ReadonlySet<string>;
  /** Changes whenever a document is opened: the next bring-into-view is skipped so the stored pan stays. */
  documentKey?: string | number;
  /** Off: the canvas never pans by itself to show the selected node. */
  autoBringIntoView?: boolean;
  onNodeContextMenu?: (nodeId: string, clientX: number, clientY: number) => void;
  /** A press or click that should close the colour popover and the context menu. */
  onCloseMenus?: () => void;
  /** A click on the empty canvas (the host also hides an unpinned shortcuts panel). */
  onBackgroundClick?: () => void;
  /** Phone: a long press released without moving opens the node's property sheet. */
  onOpenPropertySheet?: (nodeId: string) => void;
  /** Overrides of the drawing's click targets; checkbox, progress and folding commit by default. */
  nodeHandlers?: NodeDrawHandlers;
  /** Keep these stable (memoised): a new function redraws every node. */
  labelColour?: (name: string) => string | null | undefined;
  sharperPicture?: (node: MapNode, box: LayoutBox) => string | null | undefined;
  renderNoteHover?: (props: NoteHoverRenderProps) => ReactNode;
  className?: string;
}

export interface MapCanvasHandle {
  fitView(): void;
  /** Zooms by `delta` about the canvas element's centre (buttons and the "+" and "-" keys). */
  zoomAtCentre(delta: number): void;
  beginTextEdit(nodeId: string): void;
  commitTextEdit(): void;
  cancelTextEdit(): void;
  /** Ends the edit as if `text` had been typed into the field. */
  endTextEdit(how: 'commit' | 'cancel', text: string): void;
  bringSelectionIntoView(): void;
  /** The node under a client point (a file drop target). */
  nodeAtPoint(clientX: number, clientY: number): string | null;
  element(): SVGSVGElement | null;
}

const EMPTY_SET: ReadonlySet<string> = new Set();
const NO_EDITOR = () => null;

function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

function sameRect(a: MapRect | null, b: MapRect | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return Object.is(a.x, b.x) && Object.is(a.y, b.y) && Object.is(a.w, b.w) && Object.is(a.h, b.h);
}

// The drawn layers skip a render in which only `nowArea` is new: it changes
// with every pan, and only a layer drawn again for another reason asks it.
function sameBesidesNowArea<P extends object>(a: P, b: P): boolean {
  const keys = Object.keys(a) as (keyof P)[];
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => k === 'nowArea' || Object.is(a[k], b[k]));
}
const DrawnConnections = memo(Connections, sameBesidesNowArea);
const DrawnNodes = memo(Nodes, sameBesidesNowArea);

export type { Gesture };

export const MapCanvas = forwardRef<MapCanvasHandle, MapCanvasProps>(function MapCanvas(props, ref): ReactElement {
  const phone = usePhoneLayout();
  const svgRef = useRef<SVGSVGElement | null>(null);
  const textareaRef = useRef<HTMLTextAreaElement | null>(null);
  const propsRef = useLatest(props);
  const phoneRef = useLatest(phone);
  // Also written by setView, so that input arriving before the host's next
  // render goes on from the view it asked for.
  const viewRef = useRef(props.view);
  useLayoutEffect(() => {
    viewRef.current = props.view;
  });

  const gesture = useRef<Gesture>(idleGesture());
  const [band, setBand] = useState<Band | null>(null);
  const [grabbing, setGrabbing] = useState(false);
  const [hoverId, setHoverId] = useState<string | null>(null);
  const tapMemory = useRef<TapMemory | null>(null);

  const hidden = useMemo(() => hiddenSideIds(props.tree, props.hiddenSides), [props.tree, props.hiddenSides]);
  const reachable = useMemo(() => drawnBoxes(props.layout, hidden), [props.layout, hidden]);
  const reachableRef = useLatest(reachable);

  const setView = useCallback(
    (view: View) => {
      if (view === viewRef.current) return;
      viewRef.current = view;
      propsRef.current.onViewChange(view);
    },
    [propsRef],
  );

  const select = useCallback(
    (selectedId: string, multi: ReadonlySet<string>) => {
      const p = propsRef.current;
      if (p.selectedId === selectedId && sameSet(p.multiSelection, multi)) return;
      p.onSelectionChange(selectedId, multi);
    },
    [propsRef],
  );

  const rect = useCallback(() => svgRef.current?.getBoundingClientRect() ?? null, []);
  const size = useCallback(() => {
    const r = rect();
    return r ? { width: r.width, height: r.height } : { width: 0, height: 0 };
  }, [rect]);
  // The size the resize observer last reported: effects that run after every
  // edit read it, so an edit never forces a layout of the page.
  const stageRef = useRef<StageSize | null>(null);
  const knownSize = useCallback(() => stageRef.current ?? size(), [size]);
  const [measured, setMeasured] = useState(false);

  // ---- drag (useNodeDrag) ---------------------------------------------------

  const { liftedId, setLiftedId, moveDragTo, resetDrag, finishDrag } = useNodeDrag({
    svgRef,
    gesture,
    propsRef,
    viewRef,
    reachableRef,
  });

  // ---- text editing (useCanvasTextEdit) ----------------------------------

  const editingId = props.editing?.nodeId ?? null;
  const { beginTextEdit, endTextEdit } = useCanvasTextEdit({ propsRef, textareaRef, phone, editingId });

  // ---- note hover card -----------------------------------------------------

  const hover = useMemo(() => new NoteHoverTimer(setHoverId), []);
  useEffect(() => () => hover.dispose(), [hover]);

  // ---- view operations -----------------------------------------------------

  const bringSelectionIntoView = useCallback(() => {
    const p = propsRef.current;
    const { width, height } = knownSize();
    if (!(width > 0 && height > 0)) return;
    setView(bringBoxIntoView(viewRef.current, p.layout.get(p.selectedId), width, height));
  }, [propsRef, knownSize, setView]);

  // A stored view that shows no node at all (a pan saved on a bigger screen,
  // or a map edited elsewhere) would open on an empty canvas: fit instead.
  const skipBringIntoView = useRef(true);
  const checkedDocument = useRef<{ key: unknown } | null>(null);
  useEffect(() => {
    skipBringIntoView.current = true;
  }, [props.documentKey]);
  // Checked once the canvas's real size is known.
  useEffect(() => {
    if (!measured || (checkedDocument.current && checkedDocument.current.key === props.documentKey)) return;
    checkedDocument.current = { key: props.documentKey };
    const { width, height } = knownSize();
    if (!(width > 0 && height > 0)) return;
    const boxes = reachableRef.current;
    if (viewShowsAnyBox(boxes, viewRef.current, width, height)) return;
    const next = fitViewOf(propsRef.current.layout, width, height);
    if (next) setView(next);
    // Only when a document is opened.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.documentKey, measured]);
  useEffect(() => {
    if (skipBringIntoView.current) {
      skipBringIntoView.current = false;
      return;
    }
    if (propsRef.current.autoBringIntoView === false) return;
    bringSelectionIntoView();
  }, [props.selectedId, props.layout, propsRef, bringSelectionIntoView]);

  useImperativeHandle(
    ref,
    (): MapCanvasHandle => ({
      fitView() {
        const { width, height } = size();
        const next = svgRef.current ? fitViewOf(propsRef.current.layout, width, height) : null;
        if (next) setView(next);
      },
      zoomAtCentre(delta) {
        const { width, height } = size();
        setView(zoomBy(viewRef.current, delta, { x: width / 2, y: height / 2 }));
      },
      beginTextEdit,
      commitTextEdit: () => endTextEdit('commit'),
      cancelTextEdit: () => endTextEdit('cancel'),
      endTextEdit,
      bringSelectionIntoView,
      nodeAtPoint(clientX, clientY) {
        const p = propsRef.current;
        return nodeAtPointOf(p.layout, viewRef.current, rect(), clientX, clientY, p.selectedId);
      },
      element: () => svgRef.current,
    }),
    [propsRef, rect, size, beginTextEdit, endTextEdit, bringSelectionIntoView, setView],
  );

  // ---- pointer (mouse and pen) ---------------------------------------------

  const onPointerDown = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.pointerType === 'touch' || inTextField(e.target)) return;
    const p = propsRef.current;
    const g = gesture.current;
    const nodeId = nodeIdOf(e.target);
    if (nodeId) {
      if (e.button !== 0 || p.editing?.nodeId === nodeId) return;
      const box = p.layout.get(nodeId);
      if (!box) return;
      e.stopPropagation();
      g.drag = pressDrag(nodeId, box, e.clientX, e.clientY);
      return;
    }
    if (e.button !== 0) return;
    if (e.shiftKey) {
      e.preventDefault();
      const r = rect();
      if (!r) return;
      const at = toCanvas(viewRef.current, e.clientX, e.clientY, r);
      g.band = { startX: at.x, startY: at.y, curX: at.x, curY: at.y };
      setBand(g.band);
      return;
    }
    g.pan = beginPan(e.clientX, e.clientY);
    setGrabbing(true);
    p.onCloseMenus?.();
    if (p.multiSelection.size > 0) select(p.selectedId, EMPTY_SET);
  };

  const onPointerMove = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.pointerType === 'touch') return;
    const g = gesture.current;
    if (g.band) {
      const r = rect();
      if (!r) return;
      const at = toCanvas(viewRef.current, e.clientX, e.clientY, r);
      g.band = { ...g.band, curX: at.x, curY: at.y };
      setBand(g.band);
    } else if (g.drag) {
      moveDragTo(e.clientX, e.clientY);
    } else if (g.pan) {
      const next = continuePan(g.pan, viewRef.current, e.clientX, e.clientY);
      g.pan = next.gesture;
      setView(next.view);
    }
  };

  const onPointerEnd = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.pointerType === 'touch') return;
    const g = gesture.current;
    if (g.band) {
      const p = propsRef.current;
      const ids = nodesInBand(reachableRef.current, g.band);
      g.band = null;
      setBand(null);
      select(ids[0] ?? p.selectedId, new Set(ids));
      return;
    }
    g.pan = null;
    setGrabbing(false);
    finishDrag();
  };

  const onClick = (e: ReactMouseEvent<SVGSVGElement>) => {
    if (inTextField(e.target)) return;
    const p = propsRef.current;
    const nodeId = nodeIdOf(e.target);
    if (!nodeId) {
      p.onCloseMenus?.();
      p.onBackgroundClick?.();
      return;
    }
    e.stopPropagation();
    if (e.ctrlKey || e.metaKey) {
      const multi = new Set(p.multiSelection);
      if (multi.has(nodeId)) multi.delete(nodeId);
      else multi.add(nodeId);
      select(p.selectedId, multi);
      return;
    }
    if (phoneRef.current) {
      const tap = registerTap(tapMemory.current, nodeId, e.timeStamp || performance.now());
      tapMemory.current = tap.memory;
      if (tap.double) {
        select(nodeId, EMPTY_SET);
        beginTextEdit(nodeId);
        return;
      }
    }
    select(nodeId, EMPTY_SET);
    p.onCloseMenus?.();
  };

  const onDoubleClick = (e: ReactMouseEvent<SVGSVGElement>) => {
    const nodeId = nodeIdOf(e.target);
    if (!nodeId || inTextField(e.target)) return;
    e.stopPropagation();
    if (phoneRef.current) return; // the tap rule above already started editing
    select(nodeId, propsRef.current.multiSelection);
    beginTextEdit(nodeId);
  };

  const onContextMenu = (e: ReactMouseEvent<SVGSVGElement>) => {
    const nodeId = nodeIdOf(e.target);
    if (!nodeId) return;
    e.preventDefault();
    // A finger held on a node lifts it (or opens its sheet on a phone); the
    // browser's own long-press menu must not open the node menu on top.
    const pointerType = (e.nativeEvent as Partial<PointerEvent>).pointerType;
    if (pointerType === 'touch' || gesture.current.lifted) return;
    const p = propsRef.current;
    select(nodeId, p.multiSelection);
    p.onNodeContextMenu?.(nodeId, e.clientX, e.clientY);
  };

  const onPointerOver = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.pointerType === 'touch') return;
    const id = nodeIdOf(e.target);
    if (!id || id === nodeIdOf(e.relatedTarget)) return;
    const box = propsRef.current.layout.get(id);
    hover.enterNode(id, box?.node.notes);
  };

  const onPointerOut = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.pointerType === 'touch') return;
    const id = nodeIdOf(e.target);
    if (!id || id === nodeIdOf(e.relatedTarget)) return;
    hover.leaveNode();
  };

  // ---- wheel and touch (native listeners: they must be able to cancel) ------

  useWheelAndTouch({
    svgRef,
    gesture,
    propsRef,
    phoneRef,
    viewRef,
    tapMemory,
    setView,
    select,
    resetDrag,
    moveDragTo,
    finishDrag,
    setLiftedId,
  });

  // ---- drawing -------------------------------------------------------------

  // Until the canvas is measured, the window stands in for it: a large map's
  // first frame must not wait for every node to be drawn.
  const [stage, setStage] = useState<StageSize | null>(() =>
    typeof window === 'undefined' ? null : { width: window.innerWidth, height: window.innerHeight },
  );
  useLayoutEffect(() => {
    const svg = svgRef.current;
    if (!svg) return;
    const keep = (width: number, height: number) => {
      stageRef.current = { width, height };
      setStage((s) => (s && s.width === width && s.height === height ? s : { width, height }));
      setMeasured(true);
    };
    if (typeof ResizeObserver === 'undefined') {
      const r = svg.getBoundingClientRect();
      keep(r.width, r.height);
      return;
    }
    // The observer's first report comes with the first layout, so opening a
    // map forces no extra layout of the page just to learn the canvas size.
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.borderBoxSize?.[0];
      if (box) keep(box.inlineSize, box.blockSize);
      else {
        const r = svg.getBoundingClientRect();
        keep(r.width, r.height);
      }
    });
    observer.observe(svg);
    return () => observer.disconnect();
  }, []);
  // A large map draws only what is in or near the view; the area moves on
  // only when the view leaves it, so panning inside it redraws nothing. The
  // first frame draws the view alone; the wider area follows once that frame
  // is on screen.
  const [opening, setOpening] = useState(() => typeof requestAnimationFrame === 'function');
  useEffect(() => {
    if (typeof requestAnimationFrame !== 'function') return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        setOpening(false);
        // Else the first edit of a large map would wait for its index of node ids.
        prepareTreeLookups(propsRef.current.tree);
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [propsRef]);
  const margin = opening ? OPENING_MARGIN : DRAWN_MARGIN;
  const [area, setArea] = useState<{ rect: MapRect | null; opening: boolean }>(() => ({
    rect: drawnArea(null, props.view, stage, props.layout.size, margin),
    opening,
  }));
  // The opening area is left whole when the wider one takes over.
  const kept = area.opening === opening ? area.rect : null;
  const next = drawnArea(kept, props.view, stage, props.layout.size, margin);
  // An equal area keeps the one drawn, so the render it asks for settles.
  const visibleArea = sameRect(next, area.rect) ? area.rect : next;
  if (visibleArea !== area.rect || opening !== area.opening) setArea({ rect: visibleArea, opening });
  // What the next frame shows (once the canvas is measured): new nodes around
  // it can wait a frame.
  const now = measured && stage ? viewArea(props.view, stage) : null;
  const nowArea = () => now;

  const handlers = useMemo((): NodeDrawHandlers => {
    const run = (make: (ctx: CommandContext) => CommandOutcome | null) => {
      const p = propsRef.current;
      const outcome = make({
        tree: p.tree,
        selectedId: p.selectedId,
        multiSelection: p.multiSelection,
        layout: () => p.layout,
      });
      if (outcome) p.onCommit(outcome);
    };
    const own = () => propsRef.current.nodeHandlers ?? {};
    return {
      onToggleCheckbox: (id) =>
        (own().onToggleCheckbox ?? ((n) => run((c) => editorCommands.toggleCheckbox(c, n))))(id),
      onCycleProgress: (id) => (own().onCycleProgress ?? ((n) => run((c) => editorCommands.cycleProgress(c, n))))(id),
      onToggleCollapse: (id) =>
        (own().onToggleCollapse ?? ((n) => run((c) => editorCommands.toggleCollapse(c, n))))(id),
      onToggleRootSide: (side) => propsRef.current.onToggleRootSide?.(side),
      onOpenPicture: (id) => own().onOpenPicture?.(id),
      onOpenVault: (id) => own().onOpenVault?.(id),
      onOpenWebLink: (url) => own().onOpenWebLink?.(url),
    };
  }, [propsRef]);

  const focusSet = props.focusSet && props.focusSet.size > 0 ? props.focusSet : null;
  const connections = (
    <DrawnConnections
      root={props.tree}
      layout={props.layout}
      hiddenSides={props.hiddenSides}
      focusSet={focusSet}
      visibleArea={visibleArea}
      nowArea={nowArea}
    />
  );
  const nodes = (
    <DrawnNodes
      root={props.tree}
      layout={props.layout}
      selectedId={props.selectedId}
      multiSelection={props.multiSelection}
      liftedId={liftedId}
      focusSet={focusSet}
      hiddenSides={props.hiddenSides}
      searchHits={props.searchHits}
      editingId={editingId}
      renderEditor={phone ? undefined : NO_EDITOR}
      labelColour={props.labelColour}
      sharperPicture={props.sharperPicture}
      visibleArea={visibleArea}
      nowArea={nowArea}
      {...handlers}
    />
  );

  const { pan, zoom } = props.view;
  const editingBox = props.editing && !phone ? props.layout.get(props.editing.nodeId) : undefined;

  const editor =
    props.editing && editingBox ? (
      <InPlaceTextField
        box={editingBox}
        editing={props.editing}
        fieldRef={textareaRef}
        onChange={(next) => propsRef.current.onEditingChange(next)}
        onEnd={(how) => endTextEdit(how)}
      />
    ) : null;

  let bandShape: ReactNode = null;
  if (band) {
    const r = bandRect(band);
    bandShape = (
      <rect
        className="mm-rubber-band"
        x={r.x}
        y={r.y}
        width={r.w}
        height={r.h}
        fill="var(--accent)"
        fillOpacity={0.08}
        stroke="var(--accent)"
        strokeWidth={1 / zoom}
        strokeDasharray={`${4 / zoom} ${4 / zoom}`}
        pointerEvents="none"
      />
    );
  }

  const hoverBox = hoverId ? props.layout.get(hoverId) : undefined;
  const card =
    hoverBox && (hoverBox.node.notes ?? '').trim() !== '' ? (
      <NoteHoverCard box={hoverBox} view={props.view} hover={hover} render={props.renderNoteHover} />
    ) : null;

  const classes = ['mm-canvas'];
  // Only a pan switches the canvas's cursor class (every drawn node restyles
  // with it); a node drag sets the cursor on the dragged groups alone.
  if (grabbing) classes.push('mm-canvas--grabbing');
  if (props.className) classes.push(props.className);

  return (
    <div className="mm-canvas-stage" data-phone={phone ? 'true' : 'false'}>
      <svg
        ref={svgRef}
        className={classes.join(' ')}
        width="100%"
        height="100%"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerLeave={onPointerEnd}
        onPointerOver={onPointerOver}
        onPointerOut={onPointerOut}
        onClick={onClick}
        onDoubleClick={onDoubleClick}
        onContextMenu={onContextMenu}
      >
        <g className="mm-viewport" transform={`translate(${pan.x} ${pan.y}) scale(${zoom})`}>
          {connections}
          {nodes}
          {editor}
          {bandShape}
        </g>
      </svg>
      {card}
    </div>
  );
});
