import { updateNode, type MapEditorSession } from '../../map';

/** Writes a note into its node as one undoable edit; a missing node or an unchanged note changes nothing. */
export function writeNotesToNode(session: MapEditorSession, text: string, nodeId: string): boolean {
  const next = updateNode(session.tree, nodeId, (node) => {
    if ((node.notes ?? '') === text) return false;
    node.notes = text;
  });
  if (!next) return false;
  session.commitTree(next);
  return true;
}
