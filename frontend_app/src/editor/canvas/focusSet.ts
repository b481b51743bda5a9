import { allNodes, findNode, type MapNode } from '../../map';

/** The focused branch's ids while focus mode is on and its anchor exists; empty otherwise. */
export function focusSetOf(root: MapNode, focusMode: boolean, anchorId: string | null): Set<string> {
  if (!focusMode || !anchorId) return new Set();
  const found = findNode(root, anchorId);
  if (!found) return new Set();
  return new Set(allNodes(found.node).map((n) => n.id));
}

/** Switching focus on anchors it at the selected node; switching off keeps the anchor. */
export function toggleFocusMode(
  state: { focusMode: boolean; focusAnchorId: string | null },
  selectedId: string,
): { focusMode: boolean; focusAnchorId: string | null } {
  return state.focusMode
    ? { focusMode: false, focusAnchorId: state.focusAnchorId }
    : { focusMode: true, focusAnchorId: selectedId };
}
