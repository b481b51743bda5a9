import { memo, useMemo, type MouseEvent, type ReactElement, type ReactNode } from 'react';
import { Calendar, Map as MapIcon, Paperclip } from 'lucide-react';
import { ROOT_ID, type MapNode, type RootSide } from '../document';
import { lookupIcon } from '../icons/iconRegistry';
import {
  CHECKBOX_PAD,
  CHECKBOX_SIZE,
  FOOTER_ROW_H,
  ICON_PAD,
  ICON_PAD_ONCE,
  ICON_SIZE,
  LINE_HEIGHT,
  NODE_TEXT_SIZE,
  PROGRESS_SIZE,
  ROOT_TEXT_SIZE,
} from '../layout/constants';
import type { LayoutBox, LayoutMap } from '../layout/layoutTree';
import type { NodeParts } from '../layout/measureNode';
import { nodeGeometry, type NodeGeometry } from '../layout/nodeGeometry';
import { normalizeWebLink } from '../../links';
import { DEFAULT_IMAGE_TITLE } from '../messages';
import { countCheckedKept } from '../treeQueries';
import { rootSideOf } from './connectionSegments';
import { useNewItemsLater, type NowArea } from './drawnLater';
import { formatBadgeDate } from './formatBadgeDate';
import { nodeColour } from '../../shared';
import { safePictureUrl } from './paint';

const MAX_TAG_CHIPS = 5;
const TAG_MAX_CHARS = 14;

/** Editor state the drawing shows. Everything is optional so viewers can draw plainly. */
export interface NodeDrawState {
  selectedId?: string | null;
  multiSelection?: ReadonlySet<string>;
  dropTargetId?: string | null;
  liftedId?: string | null;
  /** The focused branch while focus mode is on; nodes outside it fade. */
  focusSet?: ReadonlySet<string> | null;
  hiddenSides?: Partial<Record<RootSide, boolean>>;
  searchHits?: ReadonlySet<string>;
  /**
   * The node whose text is being edited, and the in-place editor to stand in
   * its text's place, given the box and geometry in the node's own units (its
   * group is moved to its place).
   */
  editingId?: string | null;
  renderEditor?: (box: LayoutBox, geometry: NodeGeometry) => ReactNode;
  /** Colour of a label in the user's label library. */
  labelColour?: (name: string) => string | null | undefined;
  /** A sharper copy of a node's picture, when one is loaded. */
  sharperPicture?: (node: MapNode, box: LayoutBox) => string | null | undefined;
}

export interface NodeDrawHandlers {
  onToggleCheckbox?: (nodeId: string) => void;
  onCycleProgress?: (nodeId: string) => void;
  onOpenPicture?: (nodeId: string) => void;
  onOpenVault?: (vaultId: string) => void;
  /** Receives only addresses that passed the link policy. */
  onOpenWebLink?: (url: string) => void;
  onToggleCollapse?: (nodeId: string) => void;
  onToggleRootSide?: (side: RootSide) => void;
}

/** A rectangle in map units. */
export interface MapRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface NodesProps extends NodeDrawState, NodeDrawHandlers {
  root: MapNode;
  layout: LayoutMap;
  /** Draw only the nodes whose box meets this area (a large map's first frame would wait for every node). */
  visibleArea?: MapRect | null;
  /** With an area: nodes outside this one not drawn before come a frame later. */
  nowArea?: NowArea;
}

interface Look {
  fill: string;
  text: string;
  stroke: string;
  strokeWidth: number;
  own: string | null;
}

function lookOf(node: MapNode, isRoot: boolean, selected: boolean, dropTarget: boolean): Look {
  const own = nodeColour(node.color);
  const fill = own ?? (isRoot ? 'var(--mm-root-fill)' : 'var(--mm-node-fill)');
  const text = own ? '#ffffff' : isRoot ? 'var(--mm-root-text)' : 'var(--mm-node-text)';
  const stroke = dropTarget
    ? '#22c55e'
    : selected
      ? 'var(--accent)'
      : (own ?? (isRoot ? 'var(--mm-root-stroke)' : 'var(--mm-node-stroke)'));
  const strokeWidth = dropTarget ? 3 : selected ? 2.5 : 1.5;
  return { fill, text, stroke, strokeWidth, own };
}

function Divider({ x1, x2, y, own }: { x1: number; x2: number; y: number; own: boolean }): ReactElement {
  return <line x1={x1} x2={x2} y1={y} y2={y} strokeWidth={0.5} stroke={own ? '#ffffff22' : 'var(--mm-node-stroke)'} />;
}

const stop = (e: { stopPropagation(): void }) => e.stopPropagation();

function clickWith(handler: (() => void) | undefined) {
  return (e: MouseEvent) => {
    e.stopPropagation();
    handler?.();
  };
}

function DateBadge({ node, box }: { node: MapNode; box: LayoutBox }): ReactElement {
  const cx = box.x + box.w / 2;
  return (
    <g className="mm-node-dates">
      <Calendar x={cx - 52} y={box.y - 32} width={16} height={16} color="var(--accent)" />
      <text x={cx - 33} y={box.y - 25} fontSize={11} fontWeight={500} fill="var(--accent)">
        {formatBadgeDate(node.startDate)}
      </text>
      <text x={cx - 33} y={box.y - 12} fontSize={11} fill="var(--mm-statusbar-text)">
        {formatBadgeDate(node.endDate)}
      </text>
    </g>
  );
}

function MetaBand({ box, g, look }: { box: LayoutBox; g: NodeGeometry; look: Look }): ReactElement {
  const { parts } = box;
  const right = box.x + box.w;
  const count = parts.attachmentCount;
  const pillW = count > 1 ? 28 : 18;
  const pillCx = right - (parts.hasNote ? 26 : 11);
  const onColour = look.own !== null;
  return (
    <g className="mm-node-meta">
      <Divider x1={box.x + 6} x2={right - 6} y={g.tagTopY} own={onColour} />
      {count > 0 && (
        <g className="mm-node-attachments">
          <rect
            x={pillCx - pillW / 2}
            y={g.metaCentreY - 7}
            width={pillW}
            height={14}
            rx={7}
            fill={onColour ? 'rgba(15, 23, 42, 0.34)' : 'rgba(15, 23, 42, 0.82)'}
          />
          <Paperclip
            x={pillCx - pillW / 2 + 4}
            y={g.metaCentreY - 5}
            width={10}
            height={10}
            color={onColour ? '#ffffffcc' : '#cbd5e1'}
          />
          {count > 1 && (
            <text
              x={pillCx + 7}
              y={g.metaCentreY}
              fontSize={8.5}
              fontWeight="bold"
              textAnchor="middle"
              dominantBaseline="central"
              fill={onColour ? '#ffffffcc' : '#cbd5e1'}
            >
              {count}
            </text>
          )}
        </g>
      )}
      {parts.hasNote && <circle className="mm-node-note-dot" cx={right - 7} cy={g.metaCentreY} r={5} fill="#f59e0b" />}
    </g>
  );
}

function TagBand({
  box,
  g,
  look,
  labelColour,
}: {
  box: LayoutBox;
  g: NodeGeometry;
  look: Look;
  labelColour: NodeDrawState['labelColour'];
}): ReactElement {
  const chips = box.parts.tags.slice(0, MAX_TAG_CHIPS).map((name) => {
    const chars = [...name];
    const shown = chars.length > TAG_MAX_CHARS ? `${chars.slice(0, TAG_MAX_CHARS - 1).join('')}…` : name;
    const width = Math.min(box.w - 8, Math.max(18, 8 + [...shown].length * 5.5));
    return { name, shown, width };
  });
  const rowWidth = chips.reduce((sum, c) => sum + c.width, 0) + 3 * Math.max(0, chips.length - 1);
  const starts: number[] = [];
  let x = box.x + Math.max(4, (box.w - rowWidth) / 2);
  for (const chip of chips) {
    starts.push(x);
    x += chip.width + 3;
  }
  const y = g.tagTopY + 2.5;
  return (
    <g className="mm-node-tags" pointerEvents="none">
      <Divider x1={box.x + 6} x2={box.x + box.w - 6} y={g.tagBottomY} own={look.own !== null} />
      {chips.map((chip, i) => {
        const at = starts[i] as number;
        return (
          <g key={i} className="mm-node-tag" opacity={0.92}>
            <rect
              x={at}
              y={y}
              width={chip.width}
              height={13}
              rx={6.5}
              fill={nodeColour(labelColour?.(chip.name)) ?? 'var(--accent)'}
            />
            <text
              x={at + chip.width / 2}
              y={y + 6.5}
              fontSize={8.5}
              fontWeight="bold"
              fill="#ffffff"
              textAnchor="middle"
              dominantBaseline="central"
            >
              {chip.shown}
            </text>
          </g>
        );
      })}
    </g>
  );
}

function Picture({
  node,
  box,
  g,
  sharper,
  onOpen,
}: {
  node: MapNode;
  box: LayoutBox;
  g: NodeGeometry;
  sharper: string | null;
  onOpen: (() => void) | undefined;
}): ReactElement | null {
  const image = box.parts.image;
  const thumb = safePictureUrl(image?.thumb);
  if (!image || !thumb) return null;
  return (
    <image
      className="mm-node-image"
      href={sharper ?? thumb}
      data-glyph={sharper ? thumb : undefined}
      x={box.x + (box.w - image.w) / 2}
      y={g.imageY}
      width={image.w}
      height={image.h}
      preserveAspectRatio="xMidYMid slice"
      style={{ clipPath: 'inset(0 round 5px)' }}
      onClick={onOpen}
    >
      <title>{node.image?.name || DEFAULT_IMAGE_TITLE}</title>
    </image>
  );
}

function Checkbox({
  box,
  g,
  look,
  checked,
  onToggle,
}: {
  box: LayoutBox;
  g: NodeGeometry;
  look: Look;
  checked: boolean;
  onToggle: (() => void) | undefined;
}): ReactElement {
  const x = box.x + 16;
  const y = g.centreY - CHECKBOX_SIZE / 2;
  return (
    <g className="mm-checkbox-g" onClick={clickWith(onToggle)} onPointerDown={stop}>
      <rect
        x={x}
        y={y}
        width={CHECKBOX_SIZE}
        height={CHECKBOX_SIZE}
        rx={3}
        fill={checked ? 'var(--accent)' : 'none'}
        stroke={checked ? 'var(--accent)' : look.own ? '#ffffff88' : 'var(--mm-node-stroke)'}
        strokeWidth={1.5}
      />
      {checked && (
        <path
          d={`M ${x + 4},${y + 8.5} L ${x + 7},${y + 11.5} L ${x + 12.5},${y + 5}`}
          fill="none"
          stroke="#ffffff"
          strokeWidth={2}
          strokeLinecap="round"
          strokeLinejoin="round"
        />
      )}
    </g>
  );
}

function ProgressPie({
  cx,
  cy,
  value,
  onCycle,
}: {
  cx: number;
  cy: number;
  value: number;
  onCycle: (() => void) | undefined;
}): ReactElement {
  const r = PROGRESS_SIZE / 2;
  let sector: ReactNode = null;
  if (value > 0 && value < 100) {
    const angle = (value * 3.6 * Math.PI) / 180;
    const ex = cx + r * Math.sin(angle);
    const ey = cy - r * Math.cos(angle);
    const large = value > 50 ? 1 : 0;
    sector = (
      <path
        d={`M ${cx},${cy} L ${cx},${cy - r} A ${r},${r} 0 ${large} 1 ${ex},${ey} Z`}
        fill="var(--accent)"
        opacity={0.8}
      />
    );
  }
  return (
    <g className="mm-node-progress" onClick={clickWith(onCycle)} onPointerDown={stop}>
      {value >= 100 ? (
        <>
          <circle cx={cx} cy={cy} r={r} fill="#16a34a" />
          <path
            d={`M ${cx - 7},${cy} L ${cx - 2},${cy + 5} L ${cx + 7},${cy - 5}`}
            fill="none"
            stroke="#ffffff"
            strokeWidth={2.5}
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        </>
      ) : (
        <>
          <circle cx={cx} cy={cy} r={r} fill="var(--mm-node-fill)" stroke="var(--mm-node-stroke)" strokeWidth={1.5} />
          {sector}
          <text
            x={cx}
            y={cy}
            fontSize={11}
            fontWeight="bold"
            textAnchor="middle"
            dominantBaseline="central"
            fill="var(--mm-node-text)"
          >
            {`${value}%`}
          </text>
        </>
      )}
    </g>
  );
}

function Footer({
  node,
  box,
  g,
  look,
  onOpenVault,
  onOpenWebLink,
}: {
  node: MapNode;
  box: LayoutBox;
  g: NodeGeometry;
  look: Look;
  onOpenVault: NodeDrawHandlers['onOpenVault'];
  onOpenWebLink: NodeDrawHandlers['onOpenWebLink'];
}): ReactElement {
  const onColour = look.own !== null;
  const ink = onColour ? '#ffffff' : 'var(--accent)';
  const rows: ReactElement[] = [];
  let top = g.footerTopY;
  const link = box.parts.link;
  if (link) {
    rows.push(
      <g
        key="vault"
        className="mm-vault-link"
        onPointerDown={stop}
        onMouseDown={stop}
        onClick={clickWith(() => onOpenVault?.(link.id))}
      >
        <Divider x1={box.x + 4} x2={box.x + box.w - 4} y={top} own={onColour} />
        <MapIcon x={box.x + 8} y={top + 4} width={10} height={10} color={ink} />
        <text
          x={box.x + 20}
          y={top + FOOTER_ROW_H / 2}
          fontSize={10}
          fontWeight={600}
          fill={ink}
          dominantBaseline="central"
        >
          {link.label}
        </text>
      </g>,
    );
    top += FOOTER_ROW_H;
  }
  (node.urls ?? []).forEach((url, i) => {
    const address = typeof url?.url === 'string' ? url.url : '';
    const label = typeof url?.label === 'string' && url.label !== '' ? url.label : address;
    rows.push(
      <g
        key={`url-${i}`}
        onPointerDown={stop}
        onMouseDown={stop}
        onClick={clickWith(() => {
          const target = normalizeWebLink(address.trim());
          if (target) onOpenWebLink?.(target);
        })}
      >
        <Divider x1={box.x + 4} x2={box.x + box.w - 4} y={top} own={onColour} />
        <text
          className={onColour ? 'mm-url-link mm-url-link--on-color' : 'mm-url-link'}
          x={box.x + 8}
          y={top + FOOTER_ROW_H / 2}
          fontSize={10.5}
          fontWeight={600}
          textDecoration="underline"
          fill={ink}
          dominantBaseline="central"
        >
          {label}
        </text>
      </g>,
    );
    top += FOOTER_ROW_H;
  });
  return <g className="mm-node-footer">{rows}</g>;
}

function CollapseButton({
  cx,
  cy,
  label,
  onClick,
}: {
  cx: number;
  cy: number;
  label: string;
  onClick: (() => void) | undefined;
}): ReactElement {
  return (
    <g className="mm-collapse-btn" onClick={clickWith(onClick)} onPointerDown={stop}>
      <circle
        cx={cx}
        cy={cy}
        r={8}
        fill="var(--mm-collapse-fill)"
        stroke="var(--mm-collapse-stroke)"
        strokeWidth={1.5}
      />
      <text
        x={cx}
        y={cy}
        fontSize={11}
        fontWeight="bold"
        textAnchor="middle"
        dominantBaseline="central"
        fill="var(--mm-collapse-text)"
      >
        {label}
      </text>
    </g>
  );
}

/** The fold buttons of a node with children. */
function CollapseButtons({
  node,
  box,
  isRoot,
  hiddenSides,
  handlers,
}: {
  node: MapNode;
  box: LayoutBox;
  isRoot: boolean;
  hiddenSides: NodeDrawState['hiddenSides'];
  handlers: NodeDrawHandlers;
}): ReactElement {
  const children = node.children ?? [];
  const cy = box.y + box.h / 2;
  if (isRoot) {
    const sides: RootSide[] = ['left', 'right'];
    return (
      <>
        {sides.map((side) => {
          const count = children.filter((c) => rootSideOf(c) === side).length;
          if (count === 0) return null;
          const hidden = Boolean(hiddenSides?.[side]) || Boolean(node.collapsed);
          return (
            <CollapseButton
              key={side}
              cx={side === 'left' ? box.x - 1 : box.x + box.w + 1}
              cy={cy}
              label={hidden ? `+${count}` : '−'}
              onClick={() => handlers.onToggleRootSide?.(side)}
            />
          );
        })}
      </>
    );
  }
  return (
    <CollapseButton
      cx={box.direction === 'left' ? box.x - 1 : box.x + box.w + 1}
      cy={cy}
      label={node.collapsed ? `+${children.length}` : '−'}
      onClick={() => handlers.onToggleCollapse?.(node.id)}
    />
  );
}

/** What one node's drawing depends on; each is a plain value or a stable function, so a node redraws only when its own look changes. */
interface NodeGroupProps {
  node: MapNode;
  box: LayoutBox;
  isRoot: boolean;
  selected: boolean;
  multiSelected: boolean;
  dropTarget: boolean;
  lifted: boolean;
  faded: boolean;
  searchHit: boolean;
  editing: boolean;
  /** Only the root's drawing reads the hidden sides. */
  hiddenSides: NodeDrawState['hiddenSides'];
  handlers: NodeDrawHandlers;
  renderEditor: NodeDrawState['renderEditor'];
  labelColour: NodeDrawState['labelColour'];
  sharperPicture: NodeDrawState['sharperPicture'];
}

/** A drawn node's cursor (a drag sets its own on the dragged groups and puts this back). */
export const NODE_CURSOR = { cursor: 'pointer' } as const;

const localBoxes = new WeakMap<NodeParts, LayoutBox>();

/**
 * The box in the node's own units (its top-left corner at 0, 0), the same
 * object for as long as only the node's place changes.
 */
function localBox(box: LayoutBox): LayoutBox {
  const known = localBoxes.get(box.parts);
  if (
    known &&
    known.node === box.node &&
    known.w === box.w &&
    known.h === box.h &&
    known.direction === box.direction &&
    known.subtreeH === box.subtreeH
  ) {
    return known;
  }
  const local = { ...box, x: 0, y: 0 };
  localBoxes.set(box.parts, local);
  return local;
}

// A node is drawn in its own units inside a group that places it. A fold or
// an insertion moves every node below it: each moved node then changes one
// attribute, and its drawing, memoised on what it shows, is not made again.
const NodeGroup = memo(function NodeGroup(props: NodeGroupProps): ReactElement {
  const { node, box, sharperPicture, ...shown } = props;
  return (
    <g transform={`translate(${box.x} ${box.y})`}>
      <NodeBody {...shown} node={node} box={localBox(box)} sharper={safePictureUrl(sharperPicture?.(node, box))} />
    </g>
  );
});

interface NodeBodyProps extends Omit<NodeGroupProps, 'sharperPicture'> {
  /** The sharper copy of the node's picture, when one is loaded. */
  sharper: string | null;
}

// Memoised per node: selecting a node or moving the drop target redraws the
// two nodes whose look changed, not every node of the map.
const NodeBody = memo(function NodeBody(props: NodeBodyProps): ReactElement {
  const { node, box, isRoot, selected, dropTarget, editing } = props;
  const { parts } = box;
  const look = lookOf(node, isRoot, selected, dropTarget);
  const g = nodeGeometry(box, parts);

  const classes = ['mm-node-group'];
  if (selected) classes.push('mm-selected');
  if (props.multiSelected) classes.push('mm-multi-selected');
  if (dropTarget) classes.push('mm-drop-target');
  if (props.lifted) classes.push('mm-lifted');
  if (props.faded) classes.push('mm-faded');

  const iconStart = box.x + 16 + (parts.hasCheckbox ? CHECKBOX_PAD : 0);
  const progressCx =
    iconStart + 2 + (parts.iconCount > 0 ? ICON_PAD * parts.iconCount + ICON_PAD_ONCE : 0) + PROGRESS_SIZE / 2;
  const counts = parts.hasCheckbox && (node.children?.length ?? 0) > 0 ? countCheckedKept(node) : null;
  const bodyBottom = g.bodyTopY + g.bodyH;
  const textClass = props.searchHit ? 'mm-node-text mm-search-highlight' : 'mm-node-text';
  const handlers = props.handlers;

  return (
    <g data-node={node.id} className={classes.join(' ')} style={NODE_CURSOR}>
      <rect
        className={selected ? 'mm-node-box mm-node-selected' : 'mm-node-box'}
        x={box.x}
        y={box.y}
        width={box.w}
        height={box.h}
        rx={isRoot ? 18 : 8}
        fill={look.fill}
        stroke={look.stroke}
        strokeWidth={look.strokeWidth}
      />
      {parts.hasDate && <DateBadge node={node} box={box} />}
      {parts.topMetaH > 0 && <MetaBand box={box} g={g} look={look} />}
      {parts.topTagH > 0 && <TagBand box={box} g={g} look={look} labelColour={props.labelColour} />}
      {/* Only where there is something to draw: a large map makes many nodes at once. */}
      {parts.image && (
        <Picture
          node={node}
          box={box}
          g={g}
          sharper={props.sharper}
          onOpen={handlers.onOpenPicture ? () => handlers.onOpenPicture?.(node.id) : undefined}
        />
      )}
      {parts.hasCheckbox && (
        <Checkbox
          box={box}
          g={g}
          look={look}
          checked={node.checked === true}
          onToggle={() => handlers.onToggleCheckbox?.(node.id)}
        />
      )}
      {!editing &&
        (node.icons ?? []).map((name, i) => {
          const Icon = lookupIcon(name);
          return Icon ? (
            <Icon
              key={i}
              className="mm-node-icon"
              x={iconStart + i * ICON_PAD}
              y={g.centreY - ICON_SIZE / 2}
              width={ICON_SIZE}
              height={ICON_SIZE}
              color={look.text}
            />
          ) : null;
        })}
      {parts.hasProgress && (
        <ProgressPie
          cx={progressCx}
          cy={g.centreY}
          value={Number(node.progress) || 0}
          onCycle={() => handlers.onCycleProgress?.(node.id)}
        />
      )}
      {editing && props.renderEditor
        ? props.renderEditor(box, g)
        : parts.lines.map((line, i) => (
            <text
              key={i}
              className={textClass}
              x={g.textCentreX}
              y={g.lineStartY + i * LINE_HEIGHT}
              textAnchor="middle"
              dominantBaseline="central"
              fontSize={isRoot ? ROOT_TEXT_SIZE : NODE_TEXT_SIZE}
              fontWeight={isRoot ? 'bold' : 'normal'}
              fill={look.text}
              xmlSpace="preserve"
            >
              {line}
            </text>
          ))}
      {counts && counts.total > 0 && (
        <text
          className="mm-node-check-count"
          x={box.x + box.w - 8}
          y={bodyBottom - 6}
          fontSize={9}
          textAnchor="end"
          fill={look.own ? '#ffffff99' : 'var(--mm-statusbar-text)'}
        >
          {`${counts.checked}/${counts.total}`}
        </text>
      )}
      {parts.footerH > 0 && (
        <Footer
          node={node}
          box={box}
          g={g}
          look={look}
          onOpenVault={handlers.onOpenVault}
          onOpenWebLink={handlers.onOpenWebLink}
        />
      )}
      {(node.children?.length ?? 0) > 0 && (
        <CollapseButtons node={node} box={box} isRoot={isRoot} hiddenSides={props.hiddenSides} handlers={handlers} />
      )}
    </g>
  );
});

/** A node as drawn, with the box it is drawn in (a node leaving off the view keeps the one it had). */
interface DrawnNode {
  node: MapNode;
  box: LayoutBox;
}

const drawnKey = (drawn: DrawnNode) => drawn.node.id;

function meets(box: LayoutBox, area: MapRect): boolean {
  // Date badges stand above the box.
  return box.x < area.x + area.w && box.x + box.w > area.x && box.y - 40 < area.y + area.h && box.y + box.h > area.y;
}

/** Whether a subtree can hold a box that `meets` the area; true when the layout cannot tell. */
function subtreeMeets(layout: LayoutMap, node: MapNode, area: MapRect): boolean {
  const b = layout.subtreeBounds?.(node);
  return !b || (b.minX < area.x + area.w && b.maxX > area.x && b.minY - 40 < area.y + area.h && b.maxY > area.y);
}

/**
 * Nodes in pre-order (children over parents), skipping collapsed branches and
 * hidden root sides; with an area, also branches the layout places wholly
 * outside it, unless they hold one of the `keep` nodes.
 */
function drawOrder(
  root: MapNode,
  layout: LayoutMap,
  hiddenSides: NodeDrawState['hiddenSides'],
  area: MapRect | null,
  keep: readonly (string | null | undefined)[],
): MapNode[] {
  const wanted = new Set(keep.filter((id): id is string => Boolean(id) && layout.has(id as string)));
  if (!area) return walk(root, layout, hiddenSides, null, wanted).out;
  const inView = walk(root, layout, hiddenSides, [area], wanted);
  if (inView.found === wanted.size) return inView.out;
  // A node that must stay drawn lies in a branch out of view: walk again into
  // the branches that reach its box too, which lead to it. Walking the whole
  // map instead cost a large map most of a frame whenever the selected node
  // was off the screen.
  const areas = [area];
  for (const id of wanted) {
    const box = layout.get(id) as LayoutBox;
    areas.push({ x: box.x, y: box.y, w: box.w, h: box.h });
  }
  const withKept = walk(root, layout, hiddenSides, areas, wanted);
  if (withKept.found === wanted.size) return withKept.out;
  return walk(root, layout, hiddenSides, null, wanted).out;
}

function walk(
  root: MapNode,
  layout: LayoutMap,
  hiddenSides: NodeDrawState['hiddenSides'],
  areas: readonly MapRect[] | null,
  wanted: ReadonlySet<string>,
): { out: MapNode[]; found: number } {
  const out: MapNode[] = [];
  const stack: MapNode[] = [root];
  let found = 0;
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    if (!layout.has(node.id)) continue;
    out.push(node);
    if (wanted.has(node.id)) found += 1;
    if (node.collapsed) continue;
    const children = node.children ?? [];
    for (let i = children.length - 1; i >= 0; i -= 1) {
      const child = children[i] as MapNode;
      if (node === root && hiddenSides?.[rootSideOf(child)]) continue;
      if (areas && !areas.some((a) => subtreeMeets(layout, child, a))) continue;
      stack.push(child);
    }
  }
  return { out, found };
}

/** The node layer of the editor. Document texts reach the page only as SVG text and attributes. */
export function Nodes(props: NodesProps): ReactElement {
  const { root, layout, hiddenSides, visibleArea } = props;
  const { selectedId, editingId } = props;
  const order = useMemo(
    () => drawOrder(root, layout, hiddenSides, visibleArea ?? null, [selectedId, editingId]),
    [root, layout, hiddenSides, visibleArea, selectedId, editingId],
  );
  const {
    onToggleCheckbox,
    onCycleProgress,
    onOpenPicture,
    onOpenVault,
    onOpenWebLink,
    onToggleCollapse,
    onToggleRootSide,
  } = props;
  const handlers = useMemo<NodeDrawHandlers>(
    () => ({
      onToggleCheckbox,
      onCycleProgress,
      onOpenPicture,
      onOpenVault,
      onOpenWebLink,
      onToggleCollapse,
      onToggleRootSide,
    }),
    [onToggleCheckbox, onCycleProgress, onOpenPicture, onOpenVault, onOpenWebLink, onToggleCollapse, onToggleRootSide],
  );
  const focus = props.focusSet && props.focusSet.size > 0 ? props.focusSet : null;
  // The selected and the edited node always stay drawn: the keys and the text field act on them.
  const kept = (node: MapNode) => node.id === selectedId || node.id === editingId;
  const inArea: DrawnNode[] = [];
  for (const node of order) {
    const box = layout.get(node.id) as LayoutBox;
    if (!visibleArea || kept(node) || meets(box, visibleArea)) inArea.push({ node, box });
  }
  const now = visibleArea ? (props.nowArea?.() ?? null) : null;
  const shown = useNewItemsLater(
    order,
    inArea,
    drawnKey,
    now ? (drawn) => kept(drawn.node) || meets(drawn.box, now) : null,
  );
  const groups: ReactElement[] = [];
  for (const { node, box } of shown) {
    const selected = selectedId === node.id;
    const editing = editingId === node.id;
    const isRoot = node === root || node.id === ROOT_ID;
    groups.push(
      <NodeGroup
        key={node.id}
        node={node}
        box={box}
        isRoot={isRoot}
        selected={selected}
        multiSelected={props.multiSelection?.has(node.id) ?? false}
        dropTarget={props.dropTargetId === node.id}
        lifted={props.liftedId === node.id}
        faded={focus !== null && !focus.has(node.id)}
        searchHit={props.searchHits?.has(node.id) ?? false}
        editing={editing}
        hiddenSides={isRoot ? hiddenSides : undefined}
        handlers={handlers}
        renderEditor={editing ? props.renderEditor : undefined}
        labelColour={props.labelColour}
        sharperPicture={props.sharperPicture}
      />,
    );
  }
  return <g className="mm-nodes">{groups}</g>;
}

export function renderNodes(props: NodesProps): ReactElement {
  return <Nodes {...props} />;
}
