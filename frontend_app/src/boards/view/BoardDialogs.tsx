import { isHexColour } from '../../shared';
import { X } from 'lucide-react';
import { useEffect, useRef, type ReactNode } from 'react';
import { CARD_COLORS, STRING_COLORS, stringColorValue } from '../boardDocument';
import type { BoardConnection, BoardItem } from '../items';
import { BOARD_VIEW_TEXTS as T, pdfPagesText } from './messages';

function DialogFrame(p: { heading: string; onClose: () => void; children: ReactNode; footer: ReactNode }) {
  const frame = useRef<HTMLDivElement>(null);
  // The press that opened the dialog may still hand the focus to the canvas
  // once its own handling ends: the field takes it on the next frame.
  useEffect(() => {
    const handle = requestAnimationFrame(() => frame.current?.querySelector<HTMLElement>('[data-autofocus]')?.focus());
    return () => cancelAnimationFrame(handle);
  }, []);
  return (
    <div className="cbn-board__backdrop" onMouseDown={p.onClose}>
      <div
        ref={frame}
        className="cbn-board__dialog"
        role="dialog"
        aria-modal="true"
        aria-label={p.heading}
        onMouseDown={(e) => e.stopPropagation()}
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            p.onClose();
          }
        }}
      >
        <div className="cbn-board__dialog-head">
          <h2>{p.heading}</h2>
          <button type="button" className="cbn-board__btn" title={T.close} aria-label={T.close} onClick={p.onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="cbn-board__dialog-body">{p.children}</div>
        <div className="cbn-board__dialog-foot">{p.footer}</div>
      </div>
    </div>
  );
}

export interface ItemDraft {
  item: BoardItem;
  title: string;
  body: string;
  color: string;
  storedSrc: string;
  displaySrc: string;
  label: string;
}

export interface ItemEditorProps {
  draft: ItemDraft;
  onDraft: (draft: ItemDraft) => void;
  onReplaceImage: () => void;
  onSave: () => void;
  onClose: () => void;
}

export function ItemEditor({ draft, onDraft, onReplaceImage, onSave, onClose }: ItemEditorProps) {
  const kind = draft.item.type;
  const heading = kind === 'card' ? T.editCard : kind === 'image' ? T.editImageCard : T.editPdfCard;
  const set = (patch: Partial<ItemDraft>) => onDraft({ ...draft, ...patch });
  const footer = (
    <>
      <button type="button" className="cbn-board__btn" onClick={onClose}>
        {T.cancel}
      </button>
      <button type="button" className="cbn-board__btn cbn-board__primary" onClick={onSave}>
        {T.save}
      </button>
    </>
  );
  return (
    <DialogFrame heading={heading} onClose={onClose} footer={footer}>
      {kind === 'card' && (
        <>
          <label className="cbn-board__field">
            <span>{T.title}</span>
            <input autoFocus data-autofocus value={draft.title} onChange={(e) => set({ title: e.target.value })} />
          </label>
          <label className="cbn-board__field">
            <span>{T.notes}</span>
            <textarea rows={4} value={draft.body} onChange={(e) => set({ body: e.target.value })} />
          </label>
          <div className="cbn-board__field">
            <span>{T.color}</span>
            <div className="cbn-board__colors" role="group" aria-label={T.color}>
              {CARD_COLORS.map((c) => (
                <button
                  key={c.name}
                  type="button"
                  className={`cbn-board__card-color${draft.color === c.name ? ' is-chosen' : ''}`}
                  style={{ background: c.fill }}
                  title={c.name}
                  aria-label={c.name}
                  aria-pressed={draft.color === c.name}
                  onClick={() => set({ color: c.name })}
                />
              ))}
            </div>
          </div>
        </>
      )}
      {kind === 'image' && (
        <>
          {draft.displaySrc ? (
            <div className="cbn-board__preview">
              <img src={draft.displaySrc} alt={draft.label} />
            </div>
          ) : (
            <div className="cbn-board__preview cbn-board__preview--empty">{T.noImage}</div>
          )}
          <button type="button" className="cbn-board__btn cbn-board__outline" onClick={onReplaceImage}>
            {draft.displaySrc ? T.replaceImage : T.chooseImage}
          </button>
          <label className="cbn-board__field">
            <span>{T.label}</span>
            <input
              autoFocus={!draft.displaySrc}
              data-autofocus={draft.displaySrc ? undefined : true}
              value={draft.label}
              onChange={(e) => set({ label: e.target.value })}
            />
          </label>
        </>
      )}
      {kind === 'pdf' && (
        <>
          {draft.displaySrc ? (
            <div className="cbn-board__preview">
              <img src={draft.displaySrc} alt={draft.label} />
            </div>
          ) : (
            <div className="cbn-board__preview cbn-board__preview--pdf">
              <span aria-hidden>📄</span>
              <span>{pdfPagesText(draft.item.type === 'pdf' ? draft.item.pageCount : 0)}</span>
            </div>
          )}
          <label className="cbn-board__field">
            <span>{T.label}</span>
            <input autoFocus data-autofocus value={draft.label} onChange={(e) => set({ label: e.target.value })} />
          </label>
        </>
      )}
    </DialogFrame>
  );
}

export interface StringDraft {
  string: BoardConnection;
  label: string;
  color: string;
}

export interface StringEditorProps {
  draft: StringDraft;
  onDraft: (draft: StringDraft) => void;
  onSave: () => void;
  onClose: () => void;
}

export function StringEditor({ draft, onDraft, onSave, onClose }: StringEditorProps) {
  const named = STRING_COLORS.some((c) => c.name === draft.color);
  const footer = (
    <>
      <button type="button" className="cbn-board__btn" onClick={onClose}>
        {T.cancel}
      </button>
      <button type="button" className="cbn-board__btn cbn-board__primary" onClick={onSave}>
        {T.save}
      </button>
    </>
  );
  return (
    <DialogFrame heading={T.editConnectionHeading} onClose={onClose} footer={footer}>
      <label className="cbn-board__field">
        <span>{T.tagLabel}</span>
        <input
          autoFocus
          data-autofocus
          placeholder={T.tagPlaceholder}
          value={draft.label}
          onChange={(e) => onDraft({ ...draft, label: e.target.value })}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              onSave();
            }
          }}
        />
      </label>
      <div className="cbn-board__field">
        <span>{T.colour}</span>
        <div className="cbn-board__colors" role="group" aria-label={T.colour}>
          {STRING_COLORS.map((c) => (
            <button
              key={c.name}
              type="button"
              className={`cbn-board__string-color${draft.color === c.name ? ' is-chosen' : ''}`}
              style={{ background: c.value }}
              title={c.name}
              aria-label={c.name}
              aria-pressed={draft.color === c.name}
              onClick={() => onDraft({ ...draft, color: c.name })}
            />
          ))}
          <label
            className={`cbn-board__string-color cbn-board__string-custom${named ? '' : ' is-chosen'}`}
            title={T.customColour}
            style={named ? undefined : { background: draft.color }}
          >
            <input
              type="color"
              aria-label={T.customColour}
              value={toHexColour(stringColorValue(draft.color))}
              onChange={(e) => onDraft({ ...draft, color: e.target.value })}
            />
          </label>
        </div>
      </div>
    </DialogFrame>
  );
}

/** A colour field takes only "#rrggbb". */
function toHexColour(value: string): string {
  if (isHexColour(value)) return value.toLowerCase();
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(value);
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`.toLowerCase();
  return '#ef4444';
}
