import {
  commandAction,
  runEditorAction,
  shortcutLabel,
  type CommandActionState,
  type EditorActionHandlers,
  type KeyScheme,
} from '../keyboard';

/** The lean toolbar's extra commands, in menu order, with the command whose keys they show. */
export const OVERFLOW_ENTRIES: ReadonlyArray<readonly [label: string, commandId: string]> = [
  ['Checkbox', 'node.checkbox'],
  ['Progress', 'node.progress'],
  ['Colour', 'node.colour'],
  ['Icons', 'node.icons'],
  ['Dates', 'node.dates'],
  ['Tags', 'node.labels'],
  ['Zoom in', 'view.zoomIn'],
  ['Zoom out', 'view.zoomOut'],
  ['Fit view', 'view.zoomFit'],
  ['Auto-align', 'node.autoAlign'],
  ['Focus mode', 'view.focusMode'],
  ['Shortcuts', 'find.shortcuts'],
  ['URL', 'node.url'],
  ['Image', 'node.addImage'],
  ['Attach file', 'node.attachFile'],
  ['Link to vault', 'node.linkVault'],
];

export interface OverflowMenuProps {
  scheme: KeyScheme;
  mac?: boolean;
  state: CommandActionState;
  handlers: EditorActionHandlers;
  /** Choosing an entry closes the menu. */
  onClose: () => void;
}

/** The "More" menu of the lean toolbar; entries the editor cannot run now are not listed. */
export function OverflowMenu({ scheme, mac, state, handlers, onClose }: OverflowMenuProps) {
  const entries = OVERFLOW_ENTRIES.flatMap(([label, id]) => {
    const action = commandAction(id, state);
    return action && handlers[action.type] ? [{ label, id, action }] : [];
  });
  return (
    <div className="mm-overflow-menu" role="menu">
      {entries.map(({ label, id, action }) => (
        <button
          key={id}
          type="button"
          role="menuitem"
          className="mm-menu-item"
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => {
            onClose();
            runEditorAction(handlers, action);
          }}
        >
          <span>{label}</span>
          <kbd className="mm-kbd">{shortcutLabel(id, scheme, ' / ', mac)}</kbd>
        </button>
      ))}
    </div>
  );
}
