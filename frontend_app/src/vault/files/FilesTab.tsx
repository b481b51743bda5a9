// The Files tab: upload, the drop zone and one row per file with its node
// chooser, Download and Delete.
import { Download, Trash2, Upload } from 'lucide-react';
import { useRef, useState, type DragEvent } from 'react';
import type { AttachmentRecord } from '../../api';
import { type UploadState } from '../attachments';
import { wholeByteSize } from '../../shared';
import { ConfirmDialog } from '../../ui';
import { classifyAttachment } from './classifyAttachment';
import { badgeColour, badgeText, uploadedText, type NodeOption } from './fileRows';
import { attachTo, deleteMessage, dropHint, encryptedFileCount, VAULT_FILES_TEXTS } from './messages';

export interface FilesTabProps {
  attachments: readonly AttachmentRecord[];
  nodeOptions: readonly NodeOption[];
  /** The label of the node new files go to. */
  node: string;
  loading: boolean;
  uploadState: UploadState;
  onUploadFiles: (files: File[]) => void;
  onDownloadAttachment: (record: AttachmentRecord) => void;
  onDeleteAttachment: (record: AttachmentRecord) => void;
  onAssignAttachmentNode: (record: AttachmentRecord, nodeId: string | null) => void;
  onPreviewAttachment?: (record: AttachmentRecord) => void;
}

const hasFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');

export function FilesTab(props: FilesTabProps) {
  const picker = useRef<HTMLInputElement>(null);
  const [hover, setHover] = useState(false);
  const [toDelete, setToDelete] = useState<AttachmentRecord | null>(null);
  const busy = props.uploadState.busy;
  const blocked = busy || props.loading;
  const count = props.attachments.length;

  const upload = (files: File[]) => {
    if (!blocked && files.length > 0) props.onUploadFiles(files);
  };

  return (
    <div className="vf-files">
      <div className="vf-files__bar">
        <span className="vf-files__count">{count === 0 ? VAULT_FILES_TEXTS.noFiles : encryptedFileCount(count)}</span>
        <span className="vf-files__target">{attachTo(props.node)}</span>
        <button
          type="button"
          className="vf-btn vf-btn--primary"
          disabled={blocked}
          onClick={() => picker.current?.click()}
        >
          <Upload size={14} aria-hidden />
          {busy ? props.uploadState.label || VAULT_FILES_TEXTS.uploading : VAULT_FILES_TEXTS.upload}
        </button>
        <input
          ref={picker}
          type="file"
          multiple
          hidden
          data-chooser="vault-files"
          onChange={(event) => {
            const files = [...(event.target.files ?? [])];
            event.target.value = '';
            upload(files);
          }}
        />
      </div>
      <div
        className={`vf-drop${hover ? ' vf-drop--hover' : ''}`}
        onDragOver={(event) => {
          if (!hasFiles(event)) return;
          event.preventDefault();
          setHover(!blocked);
        }}
        onDragLeave={() => setHover(false)}
        onDrop={(event) => {
          if (!hasFiles(event)) return;
          event.preventDefault();
          setHover(false);
          upload([...(event.dataTransfer?.files ?? [])]);
        }}
      >
        <strong>{VAULT_FILES_TEXTS.dropTitle}</strong>
        <span>{dropHint(props.node)}</span>
        <button type="button" className="vf-btn" disabled={blocked} onClick={() => picker.current?.click()}>
          {VAULT_FILES_TEXTS.browse}
        </button>
      </div>
      {count === 0 ? (
        <div className="vf-empty">
          <strong>{VAULT_FILES_TEXTS.emptyTitle}</strong>
          <span>{VAULT_FILES_TEXTS.emptyHint}</span>
        </div>
      ) : (
        <table className="vf-table">
          <thead>
            <tr>
              <th>{VAULT_FILES_TEXTS.name}</th>
              <th>{VAULT_FILES_TEXTS.node}</th>
              <th>{VAULT_FILES_TEXTS.size}</th>
              <th>{VAULT_FILES_TEXTS.uploaded}</th>
              <th aria-hidden />
            </tr>
          </thead>
          <tbody>
            {props.attachments.map((record) => {
              const colour = badgeColour(record.name);
              return (
                <tr key={record.id} className="vf-row" data-attachment={record.id}>
                  <td className="vf-row__name">
                    <span className="vf-badge" style={{ color: colour, background: `${colour}22` }}>
                      {badgeText(record.name)}
                    </span>
                    <span className="vf-row__text">
                      {props.onPreviewAttachment &&
                      classifyAttachment(record.content_type, record.name) !== 'unsupported' ? (
                        <button
                          type="button"
                          className="vf-row__title vf-row__preview"
                          onClick={() => props.onPreviewAttachment?.(record)}
                        >
                          {record.name}
                        </button>
                      ) : (
                        <span className="vf-row__title">{record.name}</span>
                      )}
                      <span className="vf-row__type">{record.content_type}</span>
                    </span>
                  </td>
                  <td>
                    <select
                      className="vf-input vf-row__node"
                      aria-label={`${VAULT_FILES_TEXTS.node}: ${record.name}`}
                      value={record.node_id ?? ''}
                      onChange={(event) => props.onAssignAttachmentNode(record, event.target.value || null)}
                    >
                      <option value="">{VAULT_FILES_TEXTS.vaultRoot}</option>
                      {props.nodeOptions.map((o) => (
                        <option key={o.id} value={o.id}>
                          {o.label}
                        </option>
                      ))}
                      {record.node_id && !props.nodeOptions.some((o) => o.id === record.node_id) && (
                        <option value={record.node_id}>{record.node_id}</option>
                      )}
                    </select>
                  </td>
                  <td className="vf-row__size">{wholeByteSize(record.size_bytes)}</td>
                  <td className="vf-row__date">{uploadedText(record.uploaded_at)}</td>
                  <td className="vf-row__actions">
                    {/* Shown on hover with a pointer; always there for the keyboard and for touch. */}
                    <button
                      type="button"
                      className="vf-btn vf-btn--small"
                      onClick={() => props.onDownloadAttachment(record)}
                    >
                      <Download size={13} aria-hidden />
                      {VAULT_FILES_TEXTS.download}
                    </button>
                    <button
                      type="button"
                      className="vf-btn vf-btn--small vf-btn--danger"
                      onClick={() => setToDelete(record)}
                    >
                      <Trash2 size={13} aria-hidden />
                      {VAULT_FILES_TEXTS.delete}
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <ConfirmDialog
        open={toDelete !== null}
        title={VAULT_FILES_TEXTS.deleteTitle}
        message={toDelete ? deleteMessage(toDelete.name) : ''}
        confirmLabel={VAULT_FILES_TEXTS.deleteConfirm}
        danger
        onConfirm={() => {
          const record = toDelete;
          setToDelete(null);
          if (record) props.onDeleteAttachment(record);
        }}
        onClose={() => setToDelete(null)}
      />
    </div>
  );
}
