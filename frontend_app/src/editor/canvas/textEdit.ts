// In-place text editing ends in one of two ways; both are pure here and the
// canvas commits what they answer.
import { ROOT_ID, deleteNode, findNode, updateNode, type CommandOutcome, type MapNode } from '../../map';

export interface EditingState {
  nodeId: string;
  /** What has been typed so far. */
  text: string;
}

export function beginEditing(root: MapNode, nodeId: string): EditingState | null {
  const found = findNode(root, nodeId);
  return found ? { nodeId, text: found.node.text ?? '' } : null;
}

/**
 * Commit: an emptied node (not the root) is deleted with its branch and its
 * parent selected; undo brings the branch back. The root keeps its old text
 * when emptied. An unchanged text commits nothing, so leaving a field
 * without typing leaves no empty undo step and no unsaved mark.
 */
export function commitTextEdit(root: MapNode, editing: EditingState): CommandOutcome | null {
  const found = findNode(root, editing.nodeId);
  if (!found) return null;
  const text = editing.text.trim();
  if (text === '' && found.node.id !== ROOT_ID && found.parent) {
    const removed = deleteNode(root, editing.nodeId);
    return removed ? { tree: removed.tree, select: removed.parentId } : null;
  }
  if (text === '' || text === found.node.text) return null;
  const tree = updateNode(root, editing.nodeId, (n) => {
    n.text = text;
  });
  return tree ? { tree } : null;
}

/** Cancel: a node that was never named (just added) goes away again; anything else is left as it was. */
export function cancelTextEdit(root: MapNode, editing: EditingState): CommandOutcome | null {
  const found = findNode(root, editing.nodeId);
  if (!found || found.node.id === ROOT_ID || !found.parent) return null;
  if ((found.node.text ?? '').trim() !== '') return null;
  const removed = deleteNode(root, editing.nodeId);
  return removed ? { tree: removed.tree, select: removed.parentId } : null;
}
