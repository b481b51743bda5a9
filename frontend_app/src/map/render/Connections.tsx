import type { ReactElement } from 'react';
import type { MapNode } from '../document';
import type { LayoutMap } from '../layout/layoutTree';
import { connectionSegments, type ConnectionOptions } from './connectionSegments';

export interface ConnectionsProps extends ConnectionOptions {
  root: MapNode;
  layout: LayoutMap;
}

/** The connection layer of the editor, drawn under the nodes. */
export function Connections({ root, layout, hiddenSides, focusSet }: ConnectionsProps): ReactElement {
  const segments = connectionSegments(root, layout, { hiddenSides, focusSet });
  return (
    <g className="mm-connections">
      {segments.map((s) => (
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
