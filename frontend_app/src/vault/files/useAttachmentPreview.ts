// The preview dialog's state and its opening rule.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLatest } from '../../shared';
import { OCTET_STREAM, type AttachmentContent } from '../attachments';
import type { SaveOutcome } from '../../exchange/saving';
import type { NodeAttachment } from '../../map';
import { CLOSED_PREVIEW, type AttachmentPreviewState } from './AttachmentPreviewDialog';
import { classifyAttachment, previewBlob } from './classifyAttachment';
import { PREVIEW_TEXTS } from './messages';

export interface AttachmentPreviewDeps {
  fetchContent?: (file: NodeAttachment) => Promise<AttachmentContent | null>;
  /** Saves a node file where the user chooses (what happens to a file that cannot be shown). */
  saveAttachment?: (file: NodeAttachment) => Promise<unknown>;
  saveFile: (blob: Blob, name: string) => Promise<SaveOutcome>;
  toast: (text: string, ms?: number) => void;
}

export interface AttachmentPreviewControl {
  state: AttachmentPreviewState;
  openAttachment: (file: NodeAttachment) => Promise<void>;
  download: () => Promise<void>;
  close: () => void;
}

const SAVED_TOAST_MS = 4000;

export function useAttachmentPreview(deps: AttachmentPreviewDeps): AttachmentPreviewControl {
  const latest = useLatest(deps);
  const [state, setState] = useState<AttachmentPreviewState>(CLOSED_PREVIEW);
  const url = useRef<string | null>(null);
  const seq = useRef(0);

  const setUrl = (next: string | null) => {
    if (url.current) URL.revokeObjectURL(url.current);
    url.current = next;
  };
  useEffect(() => () => setUrl(null), []);

  const openAttachment = useCallback(
    async (file: NodeAttachment) => {
      const { fetchContent, saveAttachment } = latest.current;
      const kind = classifyAttachment(file.content_type, file.name);
      if (kind === 'unsupported' || !fetchContent) {
        await saveAttachment?.(file);
        return;
      }
      const run = ++seq.current;
      setUrl(null);
      setState({
        open: true,
        loading: true,
        title: file.name || PREVIEW_TEXTS.fallbackTitle,
        kind,
        contentType: file.content_type || OCTET_STREAM,
        url: null,
      });
      const content = await fetchContent(file);
      if (run !== seq.current) return;
      if (!content) {
        setState((s) => ({ ...s, loading: false }));
        await saveAttachment?.(file);
        return;
      }
      const made = URL.createObjectURL(previewBlob(kind, content.blob, content.contentType));
      setUrl(made);
      setState((s) => ({
        ...s,
        loading: false,
        url: made,
        title: content.name || s.title,
        contentType: kind === 'pdf' ? 'application/pdf' : content.contentType || s.contentType,
      }));
    },
    [latest],
  );

  const close = useCallback(() => {
    seq.current += 1;
    setUrl(null);
    setState(CLOSED_PREVIEW);
  }, []);

  const download = useCallback(async () => {
    const shown = url.current;
    if (!shown) return;
    try {
      const blob = await (await fetch(shown)).blob();
      const outcome = await latest.current.saveFile(blob, state.title || PREVIEW_TEXTS.saveName);
      if (outcome.status === 'saved') latest.current.toast(PREVIEW_TEXTS.saved(outcome.path), SAVED_TOAST_MS);
    } catch {
      latest.current.toast(PREVIEW_TEXTS.downloadFailed);
    }
  }, [state.title, latest]);

  return { state, openAttachment, download, close };
}
