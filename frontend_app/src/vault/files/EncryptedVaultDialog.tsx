// The vault-files dialog: its shell, tab row and error box. The Files tab
// lives here; the share-export and publishing tabs come in as components.
import { FolderLock, RefreshCw, X } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import type { AttachmentRecord, ShareRecord } from '../../api';
import type { UploadState } from '../attachments';
import { activeShareCount, availableCount, nodeLabel, type NodeOption } from './fileRows';
import { FilesTab } from './FilesTab';
import { dialogSubtitle, TAB_LABELS, VAULT_FILES_TEXTS } from './messages';
import { VAULT_FILES_TABS, type VaultFilesTab } from './vaultFilesTab';
import './vaultFiles.css';

export interface EncryptedVaultDialogProps {
  open: boolean;
  initialTab: VaultFilesTab;
  attachments: readonly AttachmentRecord[];
  shares: readonly ShareRecord[];
  selectedNodeId: string;
  nodeOptions: readonly NodeOption[];
  loading: boolean;
  error: string | null;
  uploadState: UploadState;
  onClose: () => void;
  onRefresh: () => void;
  onUploadFiles: (files: File[]) => void;
  onDownloadAttachment: (record: AttachmentRecord) => void;
  onDeleteAttachment: (record: AttachmentRecord) => void;
  onAssignAttachmentNode: (record: AttachmentRecord, nodeId: string | null) => void;
  /** Shows a picture, PDF or audio file in place; without it names are plain text. */
  onPreviewAttachment?: (record: AttachmentRecord) => void;
  /** The body of the "Share exports" tab, built by its owner with its own properties; a placeholder without it. */
  sharesTab?: ReactNode;
  /** The body of the "Publish" tab, likewise. */
  publishTab?: ReactNode;
}

function PendingTab() {
  return <p className="vf-pending">{VAULT_FILES_TEXTS.tabPending}</p>;
}

export function EncryptedVaultDialog(props: EncryptedVaultDialogProps) {
  const [tab, setTab] = useState<VaultFilesTab>(props.initialTab);
  // The tab follows the one asked for each time that changes (F7, F8, Shift+F8 while open), set while rendering.
  const [asked, setAsked] = useState({ tab: props.initialTab, open: props.open });
  if (asked.tab !== props.initialTab || asked.open !== props.open) {
    setAsked({ tab: props.initialTab, open: props.open });
    setTab(props.initialTab);
  }
  const { onClose } = props;
  useEffect(() => {
    if (!props.open) return;
    const onKey = (event: KeyboardEvent) => {
      // A confirmation or a preview above the dialog takes its own Escape.
      if (event.key === 'Escape' && !document.querySelector('.confirm-dialog, .mm-attachment-preview-modal')) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [props.open, onClose]);
  if (!props.open) return null;

  const node = nodeLabel(props.nodeOptions, props.selectedNodeId);
  return (
    <div className="vf-backdrop" onClick={props.onClose}>
      <div
        className="vf-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby="vf-title"
        onClick={(event) => event.stopPropagation()}
      >
        <header className="vf-header">
          <span className="vf-header__icon" aria-hidden>
            <FolderLock size={20} />
          </span>
          <div className="vf-header__text">
            <h2 id="vf-title" className="vf-title">
              {VAULT_FILES_TEXTS.title}
            </h2>
            <p className="vf-subtitle">
              {dialogSubtitle(availableCount(props.attachments), activeShareCount(props.shares), node)}
            </p>
          </div>
          <button type="button" className="vf-icon-btn" aria-label={VAULT_FILES_TEXTS.close} onClick={props.onClose}>
            <X size={18} aria-hidden />
          </button>
        </header>
        <div className="vf-tabs">
          <div role="tablist" className="vf-tabs__list">
            {VAULT_FILES_TABS.map((id) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={tab === id}
                className={`vf-tab${tab === id ? ' vf-tab--active' : ''}`}
                onClick={() => setTab(id)}
              >
                {TAB_LABELS[id]}
              </button>
            ))}
          </div>
          <button type="button" className="vf-btn vf-btn--ghost" onClick={props.onRefresh}>
            <RefreshCw size={14} aria-hidden />
            {VAULT_FILES_TEXTS.refresh}
          </button>
        </div>
        <div className="vf-body" role="tabpanel">
          {props.error && (
            <div className="vf-error" role="alert">
              {props.error}
            </div>
          )}
          {props.loading && <p className="vf-loading">{VAULT_FILES_TEXTS.loading}</p>}
          {tab === 'attachments' && (
            <FilesTab
              attachments={props.attachments}
              nodeOptions={props.nodeOptions}
              node={node}
              loading={props.loading}
              uploadState={props.uploadState}
              onUploadFiles={props.onUploadFiles}
              onDownloadAttachment={props.onDownloadAttachment}
              onDeleteAttachment={props.onDeleteAttachment}
              onAssignAttachmentNode={props.onAssignAttachmentNode}
              onPreviewAttachment={props.onPreviewAttachment}
            />
          )}
          {tab === 'shares' && (props.sharesTab ?? <PendingTab />)}
          {tab === 'publish' && (props.publishTab ?? <PendingTab />)}
        </div>
      </div>
    </div>
  );
}
