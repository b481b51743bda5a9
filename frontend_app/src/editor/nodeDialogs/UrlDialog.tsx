import { Link } from 'lucide-react';
import type { KeyboardEvent } from 'react';
import type { WebLink } from '../../map';
import { URL_TEXT } from './messages';
import { DialogHeader, ModalFrame } from './ModalFrame';
import { webLinkDraft } from './nodeDetails';

export interface UrlDialogProps {
  open: boolean;
  /** The selected node's links. */
  links: readonly WebLink[];
  /** The two fields live with the editor: they outlast closing without adding. */
  url: string;
  label: string;
  onUrlChange: (url: string) => void;
  onLabelChange: (label: string) => void;
  /** Adds the link to the node; the dialog then empties its fields and closes. */
  onAdd: (link: WebLink) => void;
  onRemove: (index: number) => void;
  onClose: () => void;
}

/** The web links of the selected node: the list with its removers, and a form that adds one. */
export function UrlDialog(props: UrlDialogProps) {
  const { open, links, url, label, onUrlChange, onLabelChange, onAdd, onRemove, onClose } = props;
  if (!open) return null;
  const draft = webLinkDraft(url, label);
  const add = () => {
    if (!draft.ok) return;
    onAdd(draft.link);
    onUrlChange('');
    onLabelChange('');
    onClose();
  };
  const keys = (enterAdds: boolean) => (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    } else if (e.key === 'Enter' && enterAdds) {
      e.preventDefault();
      add();
    }
  };
  return (
    <ModalFrame className="mm-date-dialog mm-web-link-dialog" label={URL_TEXT.title} onClose={onClose}>
      <DialogHeader
        icon={<Link size={16} aria-hidden />}
        title={URL_TEXT.title}
        closeLabel={URL_TEXT.close}
        onClose={onClose}
      />
      <div className="mm-node-dialog__body">
        <label className="mm-node-dialog__field">
          <span>{URL_TEXT.url}</span>
          <input
            type="url"
            value={url}
            placeholder={URL_TEXT.urlPlaceholder}
            autoFocus
            onChange={(e) => onUrlChange(e.target.value)}
            onKeyDown={keys(false)}
          />
        </label>
        <label className="mm-node-dialog__field">
          <span>{URL_TEXT.label}</span>
          <input
            type="text"
            value={label}
            placeholder={URL_TEXT.labelPlaceholder}
            onChange={(e) => onLabelChange(e.target.value)}
            onKeyDown={keys(true)}
          />
        </label>
        {!draft.ok && draft.error && (
          <p className="mm-node-dialog__error" role="alert">
            {draft.error}
          </p>
        )}
        {links.length > 0 && (
          <div className="mm-url-list">
            <div className="mm-node-dialog__heading">{URL_TEXT.current}</div>
            {links.map((link, i) => (
              <div className="mm-url-row" key={`${i}-${link.url}`}>
                <span className="mm-url-row__text" title={link.url}>
                  {link.label || link.url}
                </span>
                <button
                  type="button"
                  className="mm-url-row__remove"
                  aria-label={`Remove ${link.label || link.url}`}
                  onClick={() => onRemove(i)}
                >
                  {URL_TEXT.remove}
                </button>
              </div>
            ))}
          </div>
        )}
      </div>
      <div className="mm-node-dialog__footer">
        <button type="button" className="mm-dlg-btn mm-dlg-btn--primary" disabled={!draft.ok} onClick={add}>
          {URL_TEXT.add}
        </button>
        <button type="button" className="mm-dlg-btn" onClick={onClose}>
          {URL_TEXT.cancel}
        </button>
      </div>
    </ModalFrame>
  );
}
