import { useEffect } from 'react';
import type { MapEditorSession } from '../../map';
import type { EditingState } from '../canvas';
import type { NodeAttachmentRefs } from '../page/attachmentMerge';
import { editorDocument } from './editorDocument';
import type { MapEditorProps } from './mapEditorProps';

/**
 * Tells `onTreeChange` of the document after every committed edit, undo and
 * redo, and again whenever the service's references change it.
 */
export function useDocumentReport(
  session: MapEditorSession,
  external: NodeAttachmentRefs,
  editing: () => EditingState | null,
  latest: { readonly current: MapEditorProps },
): void {
  useEffect(
    () =>
      session.subscribe((_, change) => {
        if (!change.document) return;
        latest.current.onTreeChange?.(editorDocument(session, latest.current.externalNodeAttachments, editing()));
      }),
    [session, editing, latest],
  );
  useEffect(() => {
    latest.current.onTreeChange?.(editorDocument(session, external, editing()));
  }, [session, external, editing, latest]);
}
