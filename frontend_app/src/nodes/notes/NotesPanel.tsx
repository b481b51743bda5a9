// The notes panel: a modal over the editor with a Write mode (the live
// preview editor and a Markdown toolbar), a Read mode (the rendered note),
// the node's labels and files, and deleting the note. It holds only its own
// view choices; the note and its save state come from the notes session.
import {
  lazy,
  Suspense,
  useEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type MouseEvent,
  type RefObject,
} from 'react';
import { ChevronRight, Mic, Trash2, X } from 'lucide-react';
import { useLatest } from '../../shared';
import { handleRenderedLinkClick } from '../../links';
import type { NodeAttachment } from '../../map';
import { ConfirmDialog } from '../../ui';
import type { ResolveImageUrl } from './editor/livePreview';
import { cardSize, confirmDeleteMessage, MARKDOWN_TOOLS, NOTES_TEXTS, type MarkdownAction } from './messages';
import type { NoteEditorHandle } from './noteEditorHandle';
import type { NotesSaveState } from './NotesSession';
import './notes.css';

// Fetched the first time a panel opens; never part of the start-up bundle.
const NoteEditor = lazy(() => import('./editor/NoteEditor'));

export interface NoteTag {
  name: string;
  color: string;
}

export interface NotesPanelProps {
  open: boolean;
  notesDropActive: boolean;
  nodeId: string;
  nodeTitle: string;
  hasNodeNotes: boolean;
  nodeTags: readonly NoteTag[];
  attachmentCount: number;
  attachmentLabel: string;
  attachments: readonly NodeAttachment[];
  attachmentPreviewUrls: ReadonlyMap<string, string>;
  canDeleteAttachment: boolean;
  notesUploadBusy: boolean;
  initialNotesText: string;
  notesPreviewHtml: string;
  saveState: NotesSaveState;
  editorRef: RefObject<NoteEditorHandle | null>;
  resolveImageUrl: ResolveImageUrl;
  onToggleTask: (index: number) => void;
  onClose: () => void;
  onDragOver: (event: DragEvent) => void;
  onDragLeave: (event: DragEvent) => void;
  onDrop: (event: DragEvent) => void;
  onOpenAttachment: (file: NodeAttachment) => void;
  /** A click on an "attachment://" link in the rendered note. */
  onOpenReference: (attachmentId: string) => void;
  onDeleteAttachment: (file: NodeAttachment) => void;
  onAddAttachmentFiles: (files: File[]) => void;
  onInsertMarkdownAction: (action: MarkdownAction) => void;
  onNotesTextChange: (text: string) => void;
  onNotesPaste: (event: ClipboardEvent) => void;
  onDeleteNotes: () => void;
}

type Mode = 'write' | 'read';

function Thumbnail({ file, url }: { file: NodeAttachment; url: string | undefined }) {
  if (url) return <img className="mm-notes-attachment-thumb" src={url} alt="" />;
  if ((file.content_type ?? '').startsWith('audio/')) {
    return (
      <span className="mm-notes-attachment-thumb mm-notes-attachment-thumb--text" aria-hidden="true">
        <Mic size={16} />
      </span>
    );
  }
  return (
    <span className="mm-notes-attachment-thumb mm-notes-attachment-thumb--text" aria-hidden="true">
      {file.preview_kind === 'image' ? 'IMG' : 'FILE'}
    </span>
  );
}

export function NotesPanel(props: NotesPanelProps) {
  const [mode, setMode] = useState<Mode>('write');
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [confirming, setConfirming] = useState<NodeAttachment | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const { open, editorRef } = props;

  const showWrite = () => {
    setMode('write');
    // The pane was hidden: the editor measures itself again once it shows.
    requestAnimationFrame(() => editorRef.current?.refresh());
  };
  const toggleRef = useLatest(() => (mode === 'write' ? setMode('read') : showWrite()));

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== 'e') return;
      event.preventDefault();
      toggleRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, toggleRef]);

  if (!open) return null;

  const onPreviewClick = (event: MouseEvent<HTMLDivElement>) => {
    const target = event.target as Element;
    const box = target.closest?.('input[data-task-index]');
    if (box) {
      event.preventDefault();
      props.onToggleTask(Number(box.getAttribute('data-task-index')));
      return;
    }
    handleRenderedLinkClick(event, props.onOpenReference);
  };

  const detailCount = props.nodeTags.length + props.attachmentCount;

  return (
    <>
      <div
        className="mm-overlay"
        onClick={props.onClose}
        // A file let go beside the panel must not make the browser leave the map to show it.
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => e.preventDefault()}
      />
      <div
        className={`mm-notes-modal${props.notesDropActive ? ' mm-notes-panel--drop' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-label={props.nodeTitle}
        data-testid="notes-panel"
        onDragOver={props.onDragOver}
        onDragLeave={props.onDragLeave}
        onDrop={props.onDrop}
        onPaste={props.onNotesPaste}
      >
        <div className="mm-notes-header">
          <div className="mm-notes-title">
            <span className="mm-notes-title-text">{props.nodeTitle}</span>
            {props.hasNodeNotes && <span className="mm-notes-flag">{NOTES_TEXTS.noteFlag}</span>}
          </div>
          <span
            className={`mm-notes-savestate mm-notes-savestate--${props.saveState}`}
            data-testid="notes-savestate"
            aria-live="polite"
          >
            {props.saveState === 'saving' ? NOTES_TEXTS.saving : NOTES_TEXTS.saved}
          </span>
          <div className="mm-notes-mode" role="group" aria-label={NOTES_TEXTS.viewMode}>
            <button
              type="button"
              className={`mm-notes-mode-btn${mode === 'write' ? ' is-active' : ''}`}
              title={NOTES_TEXTS.writeTip}
              aria-pressed={mode === 'write'}
              onClick={showWrite}
            >
              {NOTES_TEXTS.write}
            </button>
            <button
              type="button"
              className={`mm-notes-mode-btn${mode === 'read' ? ' is-active' : ''}`}
              title={NOTES_TEXTS.readTip}
              aria-pressed={mode === 'read'}
              onClick={() => setMode('read')}
            >
              {NOTES_TEXTS.read}
            </button>
          </div>
          <button
            type="button"
            className="mm-btn-icon mm-notes-close"
            title={NOTES_TEXTS.closeTip}
            aria-label={NOTES_TEXTS.closeTip}
            onClick={props.onClose}
          >
            <X size={16} />
          </button>
        </div>

        {mode === 'write' && (
          <div className="mm-notes-markdown-tools">
            {MARKDOWN_TOOLS.map((tool, i) =>
              tool === null ? (
                <span key={`sep-${i}`} className="mm-notes-md-sep" aria-hidden="true" />
              ) : (
                <button
                  key={tool.action}
                  type="button"
                  className="mm-notes-md-btn"
                  title={tool.tip}
                  aria-label={tool.tip}
                  // The editor keeps its selection: the button never takes the focus.
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => props.onInsertMarkdownAction(tool.action)}
                >
                  {tool.label}
                </button>
              ),
            )}
            <span className="mm-notes-md-sep" aria-hidden="true" />
            <button
              type="button"
              className="mm-notes-md-btn"
              title={NOTES_TEXTS.addFileTip}
              onClick={() => fileInput.current?.click()}
            >
              {NOTES_TEXTS.addFile}
            </button>
            <input
              ref={fileInput}
              type="file"
              multiple
              hidden
              data-testid="notes-file-input"
              onChange={(e) => {
                const files = Array.from(e.target.files ?? []);
                e.target.value = '';
                if (files.length > 0) props.onAddAttachmentFiles(files);
              }}
            />
            {props.notesUploadBusy && <span className="mm-notes-upload-hint">{NOTES_TEXTS.uploading}</span>}
          </div>
        )}

        <div className="mm-notes-surface">
          <div className="mm-notes-pane" hidden={mode !== 'write'}>
            <Suspense fallback={<div className="mm-notes-editor-loading">{NOTES_TEXTS.loadingEditor}</div>}>
              <NoteEditor
                ref={editorRef}
                docKey={props.nodeId}
                initialValue={props.initialNotesText}
                placeholder={NOTES_TEXTS.placeholder}
                onChange={props.onNotesTextChange}
                onEscape={props.onClose}
                resolveImageUrl={props.resolveImageUrl}
              />
            </Suspense>
          </div>
          {mode === 'read' && (
            <div
              className="mm-notes-preview mm-notes-preview--full"
              data-testid="notes-preview"
              onClick={onPreviewClick}
              dangerouslySetInnerHTML={{ __html: props.notesPreviewHtml }}
            />
          )}
        </div>

        <div className="mm-notes-details">
          <button
            type="button"
            className={`mm-notes-details-toggle${detailsOpen ? ' is-open' : ''}`}
            aria-expanded={detailsOpen}
            onClick={() => setDetailsOpen((v) => !v)}
          >
            <ChevronRight size={14} className="mm-notes-details-chevron" />
            {NOTES_TEXTS.details}
            {detailCount > 0 && <span className="mm-notes-details-count">{detailCount}</span>}
          </button>
          {detailsOpen && (
            <div className="mm-notes-details-body">
              <div className="mm-notes-node-tags">
                {props.nodeTags.length === 0 ? (
                  <span className="mm-notes-muted">{NOTES_TEXTS.noLabels}</span>
                ) : (
                  props.nodeTags.map((tag) => (
                    <span key={tag.name} className="mm-notes-node-tag" style={{ background: tag.color }}>
                      {tag.name}
                    </span>
                  ))
                )}
              </div>
              {props.attachments.length > 0 && (
                <>
                  <div className="mm-notes-files-header">
                    <span>{NOTES_TEXTS.filesOnNode}</span>
                    <span className="mm-notes-muted">{props.attachmentLabel}</span>
                  </div>
                  <div className="mm-notes-attachments">
                    {props.attachments.map((file) => (
                      <div key={file.attachment_id} className="mm-notes-attachment-card">
                        <button
                          type="button"
                          className="mm-notes-attachment-open"
                          title={file.name}
                          onClick={() => props.onOpenAttachment(file)}
                        >
                          <Thumbnail file={file} url={props.attachmentPreviewUrls.get(file.attachment_id)} />
                          <span className="mm-notes-attachment-name">{file.name}</span>
                          <span className="mm-notes-attachment-size">{cardSize(file.size_bytes)}</span>
                        </button>
                        {props.canDeleteAttachment && (
                          <button
                            type="button"
                            className="mm-btn-icon mm-notes-attachment-delete"
                            title={NOTES_TEXTS.deleteAttachmentTip}
                            aria-label={NOTES_TEXTS.deleteAttachmentTip}
                            onClick={() => setConfirming(file)}
                          >
                            <Trash2 size={14} />
                          </button>
                        )}
                      </div>
                    ))}
                  </div>
                </>
              )}
            </div>
          )}
        </div>

        <div className="mm-notes-footer">
          <button type="button" className="mm-btn mm-btn--danger mm-notes-delete-btn" onClick={props.onDeleteNotes}>
            {NOTES_TEXTS.deleteNote}
          </button>
        </div>
      </div>
      <ConfirmDialog
        open={confirming !== null}
        title={NOTES_TEXTS.confirmDeleteTitle}
        message={confirmDeleteMessage(confirming?.name ?? '')}
        confirmLabel={NOTES_TEXTS.confirmDeleteLabel}
        danger
        onClose={() => setConfirming(null)}
        onConfirm={() => {
          const file = confirming;
          setConfirming(null);
          if (file) props.onDeleteAttachment(file);
        }}
      />
    </>
  );
}
