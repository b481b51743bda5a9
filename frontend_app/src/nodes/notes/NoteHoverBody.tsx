// The note hover card's content: the node's title and its rendered note.
// Clicks on links in it go through the link policy, files to the app.
import { useMemo } from 'react';
import { handleRenderedLinkClick } from '../../links';
import type { NodeAttachment } from '../../map';
import { renderNoteHtml } from './renderNoteHtml';

export interface NoteHoverBodyProps {
  title: string;
  notes: string;
  attachments: readonly NodeAttachment[];
  previewUrls: ReadonlyMap<string, string>;
  onOpenReference: (attachmentId: string) => void;
}

export function NoteHoverBody({ title, notes, attachments, previewUrls, onOpenReference }: NoteHoverBodyProps) {
  const html = useMemo(
    () => renderNoteHtml(notes.trim(), { attachments, previewUrls }),
    [notes, attachments, previewUrls],
  );
  return (
    <>
      <div className="mm-note-hover-title">{title}</div>
      <div
        className="mm-note-hover-body mm-note-hover-body--html"
        onClick={(event) => handleRenderedLinkClick(event, onOpenReference)}
        dangerouslySetInnerHTML={{ __html: html }}
      />
    </>
  );
}
