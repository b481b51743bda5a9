import { useMemo, type ReactElement } from 'react';
import type { MapNode } from '../document';
import type { LayoutBox, LayoutMap } from '../layout/layoutTree';
import { connectionSegments, type ConnectionOptions } from './connectionSegments';
import type { MapRect } from './Nodes';

export interface ConnectionsProps extends ConnectionOptions {
  root: MapNode;
  layout: LayoutMap;
  /** Draw only the curves whose ends' span meets this area. */
  visibleArea?: MapRect | null;
}

function spanMeets(a: LayoutBox, b: LayoutBox, area: MapRect): boolean {
  const left = Math.min(a.x, b.x);
  const right = Math.max(a.x + a.w, b.x + b.w);
  const top = Math.min(a.y, b.y);
  const bottom = Math.max(a.y + a.h, b.y + b.h);
  return left < area.x + area.w && right > area.x && top < area.y + area.h && bottom > area.y;
}

/** The connection layer of the editor, drawn under the nodes. */
export function Connections({ root, layout, hiddenSides, focusSet, visibleArea }: ConnectionsProps): ReactElement {
  const segments = useMemo(
    () => connectionSegments(root, layout, { hiddenSides, focusSet }),
    [root, layout, hiddenSides, focusSet],
  );
  const shown = visibleArea
    ? segments.filter((s) =>
        spanMeets(layout.get(s.parentId) as LayoutBox, layout.get(s.childId) as LayoutBox, visibleArea),
      )
    : segments;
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
