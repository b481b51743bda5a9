import { BOARD_TEXTURES, type BoardBackground } from '../boardDocument';
import type { Point } from '../geometry';
import type { BoardConnection, BoardItem } from '../items';
import { BOARD_VIEW_TEXTS as T } from './messages';

export interface ContextMenuState {
  x: number;
  y: number;
  item: BoardItem | null;
  string: BoardConnection | null;
  world: Point;
}

export interface ContextMenuProps {
  menu: ContextMenuState;
  onAddCard: () => void;
  onAddImage: () => void;
  onAddPdf: () => void;
  onEdit: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
  onEditConnection: () => void;
  onDeleteConnection: () => void;
  onClose: () => void;
}

export function BoardContextMenu(p: ContextMenuProps) {
  const entry = (label: string, run: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      className={`cbn-board__menu-item${danger ? ' is-danger' : ''}`}
      onClick={() => {
        p.onClose();
        run();
      }}
    >
      {label}
    </button>
  );
  return (
    <div
      className="cbn-board__menu"
      role="menu"
      style={{ left: p.menu.x, top: p.menu.y }}
      onClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {p.menu.item ? (
        <>
          {entry(T.edit, p.onEdit)}
          {entry(T.duplicate, p.onDuplicate)}
          <hr className="cbn-board__menu-sep" />
          {entry(T.delete, p.onDelete, true)}
        </>
      ) : p.menu.string ? (
        <>
          {entry(T.editConnection, p.onEditConnection)}
          <hr className="cbn-board__menu-sep" />
          {entry(T.deleteConnection, p.onDeleteConnection, true)}
        </>
      ) : (
        <>
          {entry(T.addCard, p.onAddCard)}
          {entry(T.addImage, p.onAddImage)}
          {entry(T.addPdf, p.onAddPdf)}
        </>
      )}
    </div>
  );
}

export interface BackgroundPopoverProps {
  background: BoardBackground | null;
  customColour: string;
  onCustomColour: (colour: string) => void;
  onChoose: (background: BoardBackground | null) => void;
}

export function BackgroundPopover(p: BackgroundPopoverProps) {
  const texture = p.background?.type === 'texture' ? p.background.id : null;
  return (
    <div
      className="cbn-board__popover"
      role="dialog"
      aria-label={T.backgroundButton}
      onClick={(e) => e.stopPropagation()}
    >
      <div className="cbn-board__popover-heading">{T.canvasTexture}</div>
      <div className="cbn-board__textures">
        {BOARD_TEXTURES.map((t) => (
          <button
            key={t.id}
            type="button"
            className={`cbn-board__texture${texture === t.id ? ' is-chosen' : ''}`}
            style={{ background: t.preview }}
            title={t.label}
            aria-pressed={texture === t.id}
            onClick={() => p.onChoose({ type: 'texture', id: t.id })}
          >
            <span>{t.label}</span>
          </button>
        ))}
      </div>
      <div className="cbn-board__popover-heading">{T.customColour}</div>
      <div className="cbn-board__custom">
        <input
          type="color"
          aria-label={T.customColour}
          value={p.customColour}
          onChange={(e) => p.onCustomColour(e.target.value)}
        />
        <button
          type="button"
          className={`cbn-board__btn cbn-board__outline${p.background?.type === 'color' ? ' is-chosen' : ''}`}
          onClick={() => p.onChoose({ type: 'color', color: p.customColour })}
        >
          {T.applyColour}
        </button>
      </div>
      <hr className="cbn-board__menu-sep" />
      <button
        type="button"
        className={`cbn-board__btn cbn-board__outline cbn-board__grid${p.background ? '' : ' is-chosen'}`}
        onClick={() => p.onChoose(null)}
      >
        {T.gridDefault}
      </button>
    </div>
  );
}
