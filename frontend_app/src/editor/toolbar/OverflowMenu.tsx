import { overflowActions, runEditorAction, type EditorActionHandlers } from '../actions';
import { commandAction, shortcutLabel, type CommandActionState, type KeyScheme } from '../keyboard';

/** The lean toolbar's extra commands, in menu order, with the command whose keys they show. */
export const OVERFLOW_ENTRIES: ReadonlyArray<readonly [label: string, commandId: string]> = overflowActions.map(
  (entry) => [entry.surfaces?.overflow?.label ?? entry.label, entry.id] as const,
);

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
