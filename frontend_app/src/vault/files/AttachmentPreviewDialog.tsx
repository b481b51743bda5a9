// The map editor's preview of a node file: a picture, a PDF or an audio
// file in place, with Download.
import { X } from 'lucide-react';
import { useEffect } from 'react';
import type { PreviewKind } from './classifyAttachment';
import { PdfPages } from './PdfPages';
import { PREVIEW_TEXTS } from './messages';
import './vaultFiles.css';

export interface AttachmentPreviewState {
  open: boolean;
  loading: boolean;
  title: string;
  kind: PreviewKind;
  contentType: string;
  url: string | null;
}

export const CLOSED_PREVIEW: AttachmentPreviewState = Object.freeze({
  open: false,
  loading: false,
  title: '',
  kind: 'unsupported',
  contentType: '',
  url: null,
});

export interface AttachmentPreviewDialogProps {
  state: AttachmentPreviewState;
  onDownload: () => void;
  onClose: () => void;
}

export function AttachmentPreviewDialog({ state, onDownload, onClose }: AttachmentPreviewDialogProps) {
  useEffect(() => {
    if (!state.open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [state.open, onClose]);
  if (!state.open) return null;
  const title = state.title || PREVIEW_TEXTS.fallbackTitle;
  let body;
  if (state.loading) body = <p>{PREVIEW_TEXTS.loading}</p>;
  else if (!state.url) body = <p>{PREVIEW_TEXTS.unavailable}</p>;
  else if (state.kind === 'image') body = <img src={state.url} alt={state.title || PREVIEW_TEXTS.pictureAlt} />;
  else if (state.kind === 'pdf') body = <PdfPages url={state.url} title={state.title || PREVIEW_TEXTS.pdfTitle} />;
  else if (state.kind === 'audio') body = <audio src={state.url} controls preload="metadata" />;
  else body = <p>{PREVIEW_TEXTS.unavailable}</p>;
  return (
    <div className="mm-attachment-preview-backdrop" onClick={onClose}>
      <div
        className="mm-attachment-preview-modal"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onClick={(event) => event.stopPropagation()}
      >
        <header className="mm-attachment-preview-header">
          <h2>{title}</h2>
          <button
            type="button"
            className="vf-icon-btn"
            title={PREVIEW_TEXTS.closeTip}
            aria-label={PREVIEW_TEXTS.closeTip}
            onClick={onClose}
          >
            <X size={18} aria-hidden />
          </button>
        </header>
        <div className="mm-attachment-preview-body">{body}</div>
        <footer className="mm-attachment-preview-footer">
          <button type="button" className="vf-btn vf-btn--primary" disabled={!state.url} onClick={onDownload}>
            {PREVIEW_TEXTS.download}
          </button>
          <button type="button" className="vf-btn" onClick={onClose}>
            {PREVIEW_TEXTS.close}
          </button>
          <span className="mm-attachment-preview-type">{state.contentType}</span>
        </footer>
      </div>
    </div>
  );
}
