import { useState } from 'react';
import { useInterfaceStore } from '../../shell';
import { ColourTray } from './ColourTray';
import { IconTray } from './IconTray';
import { traysAt, type TraySide } from './iconLists';

export interface TrayFrameProps {
  colour: string | null;
  icons: readonly string[];
  onColour: (colour: string | null) => void;
  onIcon: (icon: string | null) => void;
}

/**
 * The docked trays around the canvas: a row above and below, a column on
 * either side, each only when a tray sits there. They are the canvas wrap's
 * siblings; the canvas area's grid puts each on its side.
 */
export function TrayFrame({ colour, icons, onColour, onIcon }: TrayFrameProps) {
  const colourTrayEnabled = useInterfaceStore((s) => s.colourTrayEnabled);
  const colourTrayPosition = useInterfaceStore((s) => s.colourTrayPosition);
  const iconTrayEnabled = useInterfaceStore((s) => s.iconTrayEnabled);
  const iconTrayPosition = useInterfaceStore((s) => s.iconTrayPosition);
  // The icon tray's search outlasts moving or hiding the tray while the editor is open.
  const [query, setQuery] = useState('');
  const settings = { colourTrayEnabled, colourTrayPosition, iconTrayEnabled, iconTrayPosition };

  const side = (where: TraySide) => {
    const trays = traysAt(where, settings);
    if (trays.length === 0) return null;
    const orientation = where === 'top' || where === 'bottom' ? 'horizontal' : 'vertical';
    return (
      <div
        className={orientation === 'horizontal' ? 'mm-tray-row' : 'mm-tray-col'}
        data-side={where}
        style={{ gridArea: where }}
      >
        {trays.map((tray) =>
          tray === 'colour' ? (
            <ColourTray key="colour" orientation={orientation} current={colour} onChoose={onColour} />
          ) : (
            <IconTray
              key="icon"
              orientation={orientation}
              current={icons}
              onChoose={onIcon}
              query={query}
              onQueryChange={setQuery}
            />
          ),
        )}
      </div>
    );
  };

  return (
    <>
      {side('top')}
      {side('left')}
      {side('right')}
      {side('bottom')}
    </>
  );
}
