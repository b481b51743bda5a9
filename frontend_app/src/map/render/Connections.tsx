import { useMemo, type ReactElement } from 'react';
import type { MapNode } from '../document';
import type { LayoutMap } from '../layout/layoutTree';
import { connectionSegments, type ConnectionOptions } from './connectionSegments';
import type { MapRect } from './Nodes';

export interface ConnectionsProps extends ConnectionOptions {
  root: MapNode;
  layout: LayoutMap;
  /** Draw only the curves whose ends' span meets this area. */
  visibleArea?: MapRect | null;
}

/** The connection layer of the editor, drawn under the nodes. */
export function Connections({ root, layout, hiddenSides, focusSet, visibleArea }: ConnectionsProps): ReactElement {
  // Curves out of view are never built: on a large map their paths are most of the work.
  const shown = useMemo(
    () => connectionSegments(root, layout, { hiddenSides, focusSet, visibleArea }),
    [root, layout, hiddenSides, focusSet, visibleArea],
  );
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
