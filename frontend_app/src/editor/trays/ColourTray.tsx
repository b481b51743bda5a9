import type { MouseEvent } from 'react';
import { useInterfaceStore } from '../../shell';
import { trayColours } from './colours';
import { TRAY_TEXT } from './messages';

export type TrayOrientation = 'horizontal' | 'vertical';

export interface ColourTrayProps {
  orientation: TrayOrientation;
  current: string | null;
  onChoose: (colour: string | null) => void;
}

/** Keeps the canvas focused, so the editor keys go on working after a click. */
const keepFocus = (e: MouseEvent) => e.preventDefault();

function Swatch({
  colour,
  current,
  onChoose,
}: {
  colour: string;
  current: string | null;
  onChoose: (c: string) => void;
}) {
  const toggleFavourite = useInterfaceStore((s) => s.toggleColourFavourite);
  return (
    <button
      type="button"
      className={`mm-tray-swatch${colour === current ? ' is-current' : ''}`}
      style={{ background: colour }}
      title={colour}
      aria-label={colour}
      aria-pressed={colour === current}
      onMouseDown={keepFocus}
      onClick={() => onChoose(colour)}
      onContextMenu={(e) => {
        e.preventDefault();
        toggleFavourite(colour);
      }}
    />
  );
}

/** A docked row or column of colours: the clear swatch, the favourites, then the 54 tray colours. */
export function ColourTray({ orientation, current, onChoose }: ColourTrayProps) {
  const favourites = useInterfaceStore((s) => s.colourFavourites);
  return (
    <div className={`mm-tray mm-tray--${orientation}`} role="toolbar" aria-label={TRAY_TEXT.colourTray}>
      <button
        type="button"
        className={`mm-tray-swatch mm-tray-swatch--clear${current === null ? ' is-current' : ''}`}
        title={TRAY_TEXT.clearColour}
        aria-label={TRAY_TEXT.clearColour}
        onMouseDown={keepFocus}
        onClick={() => onChoose(null)}
      />
      {favourites.length > 0 && <span className="mm-tray-sep" aria-hidden />}
      {favourites.map((colour) => (
        <Swatch key={`fav-${colour}`} colour={colour} current={current} onChoose={onChoose} />
      ))}
      <span className="mm-tray-sep" aria-hidden />
      {trayColours.map((colour) => (
        <Swatch key={colour} colour={colour} current={current} onChoose={onChoose} />
      ))}
    </div>
  );
}
