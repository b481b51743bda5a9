import type { MapDocument, MapEditorSession } from '../../map';
import { cancelTextEdit, type EditingState } from '../canvas';
import { mergeDocumentAttachments, type NodeAttachmentRefs } from '../page/attachmentMerge';

/**
 * The editor's document with the service's attachment references merged in:
 * what tests are told after every change and what a save stores. Both
 * share the live tree, which is never changed in place. A node
 * added and not yet named is left out while its field is open: closing the
 * field without a name drops it, so a save meanwhile must not keep it.
 */
export function editorDocument(
  session: MapEditorSession,
  refs: NodeAttachmentRefs,
  editing: EditingState | null,
): MapDocument {
  const document = mergeDocumentAttachments(session.buildMapDocument({ shareTree: true }), refs);
  const unnamed = editing ? cancelTextEdit(document.root, editing) : null;
  if (!editing || !unnamed) return document;
  const selected = document.view_state.selected_node_id;
  return {
    ...document,
    root: unnamed.tree,
    view_state: {
      ...document.view_state,
      selected_node_id: selected === editing.nodeId ? (unnamed.select ?? selected) : selected,
    },
  };
}
