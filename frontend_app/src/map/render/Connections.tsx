import { useMemo, type ReactElement } from 'react';
import type { MapNode } from '../document';
import type { LayoutMap } from '../layout/layoutTree';
import { connectionSegments, type ConnectionOptions, type ConnectionSegment } from './connectionSegments';
import { rectsMeet, useNewItemsLater, type NowArea } from './drawnLater';
import type { MapRect } from './Nodes';

const segmentKey = (s: ConnectionSegment) => s.key;

export interface ConnectionsProps extends ConnectionOptions {
  root: MapNode;
  layout: LayoutMap;
  /** Draw only the curves whose ends' span meets this area. */
  visibleArea?: MapRect | null;
  /** With an area: curves outside this one not drawn before come a frame later. */
  nowArea?: NowArea;
}

/** The connection layer of the editor, drawn under the nodes. */
export function Connections({
  root,
  layout,
  hiddenSides,
  focusSet,
  visibleArea,
  nowArea,
}: ConnectionsProps): ReactElement {
  // Curves out of view are never built: on a large map their paths are most of the work.
  const all = useMemo(
    () => connectionSegments(root, layout, { hiddenSides, focusSet, visibleArea }),
    [root, layout, hiddenSides, focusSet, visibleArea],
  );
  const now = visibleArea ? (nowArea?.() ?? null) : null;
  const shown = useNewItemsLater(all, all, segmentKey, now ? (s) => rectsMeet(s.span, now) : null);
  return (
    <g className="mm-connections">
      {shown.map((s) => (
        <path
          key={s.key}
          className={s.faded ? 'mm-connection mm-faded' : 'mm-connection'}
          d={s.d}
          stroke={s.colour}
          strokeWidth={2}
          strokeLinecap="round"
          fill="none"
          opacity={s.faded ? 0.2 : undefined}
        />
      ))}
    </g>
  );
}

export function renderConnections(props: ConnectionsProps): ReactElement {
  return <Connections {...props} />;
}
