// The editor's session: made once from the initial document, redrawn on
// every change, measured with the merged attachment counts, and what the
// canvas draws from it (layout, focus set, view).
import { useCallback, useEffect, useLayoutEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { MapEditorSession, type LayoutMap } from '../../map';
import type { StoredMapDocument } from '../../crypto';
import { focusSetOf, type View } from '../canvas';
import { mergedAttachmentCount, type NodeAttachmentRefs } from '../page/attachmentMerge';

export interface EditorSessionView {
  session: MapEditorSession;
  layout: LayoutMap;
  focusSet: ReadonlySet<string>;
  view: View;
}

/** Redraws whenever the session changes; the session is the only home of what it holds. */
function useSessionRevision(session: MapEditorSession): number {
  const subscribe = useCallback((onChange: () => void) => session.subscribe(onChange), [session]);
  return useSyncExternalStore(subscribe, () => session.revision);
}

/** The layout follows the tree, the picture sizes and the attachment counts it is measured with. */
function layoutOf(session: MapEditorSession, ..._measuredWith: unknown[]): LayoutMap {
  return session.layout(session.tree);
}

export function useEditorSession(
  initialTree: StoredMapDocument,
  external: NodeAttachmentRefs,
  onSession?: (session: MapEditorSession) => void,
): EditorSessionView {
  const countOf = useMemo(() => mergedAttachmentCount(external), [external]);
  const [session] = useState(() => {
    const opened = new MapEditorSession(initialTree);
    opened.attachmentCountOf = countOf;
    return opened;
  });
  useSessionRevision(session);
  useEffect(() => {
    onSession?.(session);
  }, [onSession, session]);
  useLayoutEffect(() => session.setAttachmentCountOf(countOf), [session, countOf]);

  const { tree, imageSizes, attachmentCountOf, focusMode, focusAnchorId, panX, panY, zoom } = session;
  const layout = useMemo(
    () => layoutOf(session, tree, imageSizes, attachmentCountOf),
    [session, tree, imageSizes, attachmentCountOf],
  );
  const focusSet = useMemo(() => focusSetOf(tree, focusMode, focusAnchorId), [tree, focusMode, focusAnchorId]);
  const view = useMemo<View>(() => ({ pan: { x: panX, y: panY }, zoom }), [panX, panY, zoom]);
  return { session, layout, focusSet, view };
}
