import { useCallback, useState, type ReactNode } from 'react';
import { runCommand, type MapEditorSession } from '../../map';
import type { EditorActionHandlers } from '../actions/editorKeyAction';
import { ColourPicker } from './ColourPicker';
import { IconPicker } from './IconPicker';

export interface TrayPickersDeps {
  session: MapEditorSession;
  phone: boolean;
  showToast: (text: string) => void;
  /** The editor's frame, where the toolbar's anchors are found. */
  frame: () => HTMLElement | null;
}

export interface TrayPickers {
  colourPickerOpen: boolean;
  iconPickerOpen: boolean;
  /** The selected node's colour and icons, as the toolbar swatch and the trays show them. */
  colour: string | null;
  icons: readonly string[];
  /** The selected node's vault link label, or null. */
  vaultLinkLabel: string | null;
  /** Sets a colour (null: none) on the selection, as one undo step. */
  chooseColour: (colour: string | null) => void;
  /** Toggles an icon on each node of the selection (null empties them), as one undo step. */
  chooseIcon: (icon: string | null) => void;
  handlers: EditorActionHandlers;
  /** Markers the toolbar places beside its "Colour" and "Icons" buttons. */
  anchors: { colourPicker: ReactNode; iconPicker: ReactNode };
  pickers: ReactNode;
}

/** The two pickers' open state and the choices every tray and picker makes on the selection. */
export function useTrayPickers({ session, phone, showToast, frame }: TrayPickersDeps): TrayPickers {
  const [colourOpen, setColourOpen] = useState(false);
  const [iconOpen, setIconOpen] = useState(false);
  const node = session.nodeById(session.selectedId);
  const colour = node?.color ?? null;
  const icons = node?.icons ?? [];

  const chooseColour = useCallback(
    (next: string | null) => void runCommand(session, 'setColorSelection', next),
    [session],
  );
  const chooseIcon = useCallback(
    (name: string | null) => void runCommand(session, 'toggleIconSelection', name),
    [session],
  );

  const anchorOf = useCallback(
    (which: string) => () => frame()?.querySelector(`[data-picker-anchor="${which}"]`)?.parentElement ?? null,
    [frame],
  );
  // The colour picker has no place in the phone layout; colours come from the trays there.
  const colourShown = colourOpen && !phone;

  const handlers: EditorActionHandlers = {
    toggleColourPicker: () => {
      if (phone) return;
      setIconOpen(false);
      setColourOpen((open) => !open);
    },
    toggleIconPicker: () => {
      setColourOpen(false);
      setIconOpen((open) => !open);
    },
    closeColourPicker: () => setColourOpen(false),
    closeIconPicker: () => setIconOpen(false),
  };

  return {
    colourPickerOpen: colourShown,
    iconPickerOpen: iconOpen,
    colour,
    icons,
    vaultLinkLabel: node?.link?.label ?? null,
    chooseColour,
    chooseIcon,
    handlers,
    anchors: {
      colourPicker: <span data-picker-anchor="colour" hidden />,
      iconPicker: <span data-picker-anchor="icon" hidden />,
    },
    pickers: (
      <>
        <ColourPicker
          open={colourShown}
          current={colour}
          onChoose={(next) => {
            chooseColour(next);
            setColourOpen(false);
          }}
          onClose={() => setColourOpen(false)}
          showToast={showToast}
          anchor={anchorOf('colour')}
        />
        <IconPicker
          open={iconOpen}
          current={icons}
          onChoose={chooseIcon}
          onClose={() => setIconOpen(false)}
          showToast={showToast}
          anchor={anchorOf('icon')}
          sheet={phone}
        />
      </>
    ),
  };
}
