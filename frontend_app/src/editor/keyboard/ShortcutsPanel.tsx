import { X } from 'lucide-react';
import './keyboard.css';
import { useRef, type CSSProperties, type MouseEvent as ReactMouseEvent, type RefObject } from 'react';
import { isMacPlatform, useInterfaceStore } from '../../shell';
import { dragFloatingPanel } from './dragFloatingPanel';
import { ACTION_GROUPS, editorActions } from '../actions';
import { shortcutLabel, type KeyScheme } from './formatKeys';
import { PANEL, selectionRows } from './messages';

export interface ShortcutsPanelProps {
  scheme: KeyScheme;
  /** The editor area the panel floats in and is kept inside while dragged. */
  areaRef: RefObject<HTMLElement | null>;
  /** The close button: the caller unpins and hides. */
  onClose: () => void;
  mac?: boolean;
  /** Whether the editor offers an action; rows of actions it does not offer are left out. */
  offered?: (id: string) => boolean;
}

/** The floating "Keyboard Shortcuts" card. */
export function ShortcutsPanel({
  scheme,
  areaRef,
  onClose,
  mac = isMacPlatform,
  offered = () => true,
}: ShortcutsPanelProps) {
  const pinned = useInterfaceStore((s) => s.shortcutsPinned);
  const pos = useInterfaceStore((s) => s.shortcutsPos);
  const setPinned = useInterfaceStore((s) => s.setShortcutsPinned);
  const setPos = useInterfaceStore((s) => s.setShortcutsPos);
  const panelRef = useRef<HTMLDivElement>(null);

  const startDrag = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    if ((event.target as Element).closest('button, input, label')) return;
    const panel = panelRef.current;
    const area = areaRef.current;
    if (!panel || !area) return;
    dragFloatingPanel(event, panel, area, setPos);
  };

  const style: CSSProperties | undefined = pos ? { left: pos.x, top: pos.y, right: 'auto' } : undefined;

  return (
    <div ref={panelRef} className="mm-shortcuts-panel" style={style} role="region" aria-label={PANEL.title}>
      <div className="mm-shortcuts-header" onMouseDown={startDrag}>
        <span className="mm-shortcuts-title">{PANEL.title}</span>
        <label className="mm-shortcuts-pin" title={pinned ? PANEL.pinnedHint : PANEL.unpinnedHint}>
          <button
            type="button"
            role="switch"
            className="mm-switch"
            aria-checked={pinned}
            onClick={() => setPinned(!pinned)}
          />
          <span>{PANEL.alwaysOn}</span>
        </label>
        <button
          type="button"
          className="mm-shortcuts-close"
          title={PANEL.close}
          aria-label={PANEL.close}
          onClick={onClose}
        >
          <X size={14} aria-hidden />
        </button>
      </div>
      <div className="mm-shortcuts-body">
        {ACTION_GROUPS.map((group) => (
          <div key={group} className="mm-shortcuts-group" role="group" aria-label={group}>
            <div className="mm-shortcuts-group-title">{group}</div>
            {editorActions
              .filter((command) => command.group === group && offered(command.id))
              .map((command) => (
                <div key={command.id} className="mm-shortcut-row">
                  <kbd className="mm-kbd">{shortcutLabel(command.id, scheme, ' / ', mac)}</kbd>
                  <span className="mm-shortcuts-label">{command.label}</span>
                </div>
              ))}
          </div>
        ))}
        <div className="mm-shortcuts-group" role="group" aria-label={PANEL.selectionGroup}>
          <div className="mm-shortcuts-group-title">{PANEL.selectionGroup}</div>
          {selectionRows(mac).map(([keys, label]) => (
            <div key={label} className="mm-shortcut-row">
              <kbd className="mm-kbd">{keys}</kbd>
              <span className="mm-shortcuts-label">{label}</span>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
