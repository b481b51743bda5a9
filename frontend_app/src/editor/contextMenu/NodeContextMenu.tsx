// The node context menu: opened at the pointer by a right click (or a long
// press on a touch screen) on a node, closed by an entry, a click outside it
// or Escape. It acts on that node alone, whatever the multi-selection.
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactElement } from 'react';
import { MENU_LOCAL_TEXT, menuTitle } from './messages';
import type { LocalMenuOp, MenuRow } from './menuEntries';
import { placeContextMenu, visibleViewport } from './menuPlacement';
import './contextMenu.css';

export interface NodeContextMenuProps {
  x: number;
  y: number;
  nodeText: string | undefined;
  rows: MenuRow[];
  onRun: (run: { action: string } | LocalMenuOp) => void;
  onClose: () => void;
}

export function NodeContextMenu({ x, y, nodeText, rows, onRun, onClose }: NodeContextMenuProps): ReactElement {
  const menu = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<{ x: number; y: number; maxHeight: number | null } | null>(null);

  // Measured before it is painted, so it never shows past an edge first.
  useLayoutEffect(() => {
    const el = menu.current;
    if (!el) return;
    const place = () => {
      const box = el.getBoundingClientRect();
      setPlaced(placeContextMenu({ x, y }, { width: box.width, height: el.scrollHeight }, visibleViewport()));
    };
    place();
    window.addEventListener('resize', place);
    window.visualViewport?.addEventListener('resize', place);
    return () => {
      window.removeEventListener('resize', place);
      window.visualViewport?.removeEventListener('resize', place);
    };
  }, [x, y, rows.length]);

  const style: CSSProperties = placed
    ? { left: placed.x, top: placed.y, ...(placed.maxHeight !== null ? { maxHeight: placed.maxHeight } : {}) }
    : { left: x, top: y, visibility: 'hidden' };

  return (
    <>
      <div
        className="mm-context-backdrop"
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
        onPointerDown={(e) => e.stopPropagation()}
      />
      <div
        ref={menu}
        className="mm-context-menu"
        role="menu"
        aria-label={MENU_LOCAL_TEXT.menuLabel}
        style={style}
        onContextMenu={(e) => e.preventDefault()}
      >
        <div className="mm-context-menu__title">{menuTitle(nodeText)}</div>
        {rows.map((row) => {
          if (row.kind === 'divider')
            return <div key={row.key} className="mm-context-menu__divider" role="separator" />;
          if (row.kind === 'presets') {
            return (
              <div key={row.key} className="mm-context-menu__presets" data-testid={row.testId}>
                <span className="mm-context-menu__label">{row.label}</span>
                <span className="mm-context-menu__chips">
                  {row.presets.map((preset) => (
                    <button
                      key={preset.label}
                      type="button"
                      role="menuitemradio"
                      aria-checked={preset.current}
                      className={`mm-context-menu__chip${preset.current ? ' mm-context-menu__chip--current' : ''}`}
                      title={preset.title}
                      onClick={() => onRun(preset.run)}
                    >
                      {preset.label}
                    </button>
                  ))}
                </span>
                {row.keyHint && <kbd className="mm-context-menu__key">{row.keyHint}</kbd>}
              </div>
            );
          }
          return (
            <button
              key={row.key}
              type="button"
              role="menuitem"
              className={`mm-context-menu__item${row.danger ? ' mm-context-menu__item--danger' : ''}`}
              data-testid={row.testId}
              onClick={() => onRun(row.run)}
            >
              <span className="mm-context-menu__label">{row.label}</span>
              {row.keyHint && <kbd className="mm-context-menu__key">{row.keyHint}</kbd>}
            </button>
          );
        })}
      </div>
    </>
  );
}
