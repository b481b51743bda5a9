import { FolderOpen } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useResetWhen } from '../../shared';
import { VAULT_LINK_TEXT } from './messages';
import { DialogHeader, ModalFrame } from './ModalFrame';
import { vaultChoices, type VaultChoice } from './nodeDetails';

export interface VaultLinkDialogProps {
  open: boolean;
  currentVaultId: string;
  vaults: readonly VaultChoice[];
  loading: boolean;
  /** The vault the node links to now, or null. */
  linkedId: string | null;
  onPick: (vault: VaultChoice) => void;
  onRemove: () => void;
  onClose: () => void;
}

const FOCUS_AFTER_OPEN_MS = 50;

/** Picks the vault a node links to, from the user's other vaults. */
export function VaultLinkDialog(props: VaultLinkDialogProps) {
  const { open, currentVaultId, vaults, loading, linkedId, onPick, onRemove, onClose } = props;
  const [query, setQuery] = useState('');
  const field = useRef<HTMLInputElement>(null);
  // Each opening starts with an empty search.
  useResetWhen(open, () => {
    if (open) setQuery('');
  });
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => field.current?.focus(), FOCUS_AFTER_OPEN_MS);
    return () => clearTimeout(timer);
  }, [open]);
  if (!open) return null;

  const { items, empty } = vaultChoices(vaults, currentVaultId, query);
  const pick = (vault: VaultChoice) => {
    onPick(vault);
    onClose();
  };
  return (
    <ModalFrame className="mm-vault-link-dialog" label={VAULT_LINK_TEXT.title} onClose={onClose}>
      <DialogHeader
        icon={<FolderOpen size={16} aria-hidden />}
        title={VAULT_LINK_TEXT.title}
        closeLabel={VAULT_LINK_TEXT.close}
        onClose={onClose}
      />
      <div className="mm-node-dialog__body">
        <input
          ref={field}
          className="mm-vault-link-search"
          type="search"
          value={query}
          placeholder={VAULT_LINK_TEXT.search}
          aria-label={VAULT_LINK_TEXT.search}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.preventDefault();
              onClose();
            } else if (e.key === 'Enter' && !loading && items.length === 1) {
              e.preventDefault();
              pick(items[0] as VaultChoice);
            }
          }}
        />
        <div className="mm-vault-link-list">
          {loading ? (
            <div className="mm-vault-link-empty">{VAULT_LINK_TEXT.loading}</div>
          ) : empty ? (
            <div className="mm-vault-link-empty">{empty}</div>
          ) : (
            items.map((vault) => (
              <button
                key={vault.id}
                type="button"
                className={`mm-vault-link-item${vault.id === linkedId ? ' is-linked' : ''}`}
                onClick={() => pick(vault)}
              >
                <span className="mm-vault-link-item__title">{vault.title || VAULT_LINK_TEXT.untitled}</span>
                {vault.id === linkedId && <span className="mm-vault-link-badge">{VAULT_LINK_TEXT.linked}</span>}
              </button>
            ))
          )}
        </div>
      </div>
      <div className="mm-node-dialog__footer">
        <button type="button" className="mm-dlg-btn" onClick={onClose}>
          {VAULT_LINK_TEXT.cancel}
        </button>
        {linkedId !== null && (
          <button
            type="button"
            className="mm-dlg-btn mm-dlg-btn--danger mm-node-dialog__end"
            onClick={() => {
              onRemove();
              onClose();
            }}
          >
            {VAULT_LINK_TEXT.remove}
          </button>
        )}
      </div>
    </ModalFrame>
  );
}
