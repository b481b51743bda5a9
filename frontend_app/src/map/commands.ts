// The editor's edit commands. Each is pure: from the current tree and
// selection it answers a new tree with the selection to show, or null when
// nothing changes (then nothing is committed and no undo entry is made).
import { isHexColour } from '../shared';
import { ROOT_ID, type MapNode, type ProgressValue, type RootSide, type WebLink } from './document';
import type { LayoutMap } from './layout/layoutTree';
import { nextInCycle, toggleInList } from './listCycles';
import type { CommandOutcome, MapEditorSession } from './MapEditorSession';
import { copyNodeAttachments, type CopyAttachmentsDeps } from './copyNodeAttachments';
import { DUPLICATE_LABEL } from './messages';
import {
  addChildNode,
  addSiblingNode,
  clearAllPositions,
  clearBranchPositions,
  clearPositions,
  cloneWithNewIds,
  deleteNode,
  deleteNodes,
  insertAfter,
  moveNode,
  placeNewNode,
  reparentNode,
  updateNode,
  updateNodes,
  type NodeChange,
} from './treeEdits';
import { findNode } from './treeQueries';
import { isBlockedLink } from '../links';

export interface CommandContext {
  tree: MapNode;
  selectedId: string;
  multiSelection: ReadonlySet<string>;
  layout: (tree: MapNode) => LayoutMap;
}

export const PROGRESS_CYCLE: readonly (ProgressValue | null)[] = [0, 25, 50, 75, 100, null];

function selectionOf(ctx: CommandContext): string[] {
  const ids = [...ctx.multiSelection];
  if (!ctx.multiSelection.has(ctx.selectedId)) ids.push(ctx.selectedId);
  return ids;
}

const treeOnly = (tree: MapNode | null): CommandOutcome | null => (tree ? { tree } : null);

const toggleCollapse: NodeChange = (n) => {
  if ((n.children?.length ?? 0) === 0) return false;
  n.collapsed = !n.collapsed;
};
const toggleCheckbox: NodeChange = (n) => {
  n.checked = n.checked === false;
};
const cycleProgress: NodeChange = (n) => {
  n.progress = nextInCycle(PROGRESS_CYCLE, n.progress ?? null);
};
const toggleIcon =
  (name: string | null): NodeChange =>
  (n) => {
    n.icons = toggleInList(n.icons ?? [], name);
  };
const setColor =
  (color: string | null): NodeChange =>
  (n) => {
    if ((n.color ?? null) === color) return false;
    n.color = color;
  };

/** The colours the pickers and trays set: "#" and six hex digits, kept in lower case. */
const PROGRESS_VALUES = new Set<unknown>([0, 25, 50, 75, 100]);

/**
 * Sets one colour (null: the theme's) on every listed node; null when no
 * node changes. A colour that is not "#" and six hex digits sets nothing.
 */
export function setNodesColour(root: MapNode, ids: Iterable<string>, colour: string | null): MapNode | null {
  if (colour !== null && !isHexColour(colour)) return null;
  return updateNodes(root, ids, setColor(colour === null ? null : colour.toLowerCase()));
}

/** Sets one progress value (null: none) on every listed node; null when no node changes. */
export function setNodesProgress(root: MapNode, ids: Iterable<string>, value: ProgressValue | null): MapNode | null {
  if (value !== null && !PROGRESS_VALUES.has(value)) return null;
  return updateNodes(root, ids, (n) => {
    if ((n.progress ?? null) === value) return false;
    n.progress = value;
  });
}

/** Toggles an icon on each listed node on its own (removed where present, added elsewhere); null empties them. */
export function toggleNodesIcon(root: MapNode, ids: Iterable<string>, name: string | null): MapNode | null {
  return updateNodes(root, ids, (n) => {
    if (name === null && (n.icons ?? []).length === 0) return false;
    n.icons = toggleInList(n.icons ?? [], name);
  });
}
const clearPosition: NodeChange = (n) => {
  delete n.customX;
  delete n.customY;
};

function added(result: ReturnType<typeof addChildNode>, ctx: CommandContext): CommandOutcome | null {
  if (!result) return null;
  const placed = placeNewNode(result, ctx.layout);
  return {
    tree: placed.tree,
    select: placed.node.id,
    startEditing: placed.node.id,
    ...(placed.side ? { revealSide: placed.side } : {}),
  };
}

export const editorCommands = {
  addChild(ctx: CommandContext, nodeId: string, side?: RootSide | null): CommandOutcome | null {
    return added(addChildNode(ctx.tree, nodeId, side), ctx);
  },
  addSibling(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return added(addSiblingNode(ctx.tree, nodeId), ctx);
  },
  delete(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    const result = deleteNode(ctx.tree, nodeId);
    return result ? { tree: result.tree, select: result.parentId } : null;
  },
  deleteSelection(ctx: CommandContext): CommandOutcome | null {
    const result = deleteNodes(ctx.tree, selectionOf(ctx));
    return result ? { tree: result.tree, select: result.parentId, clearMultiSelection: true } : null;
  },
  toggleCollapse(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return treeOnly(updateNode(ctx.tree, nodeId, toggleCollapse));
  },
  toggleCollapseSelection(ctx: CommandContext): CommandOutcome | null {
    return treeOnly(updateNodes(ctx.tree, selectionOf(ctx), toggleCollapse));
  },
  setColor(ctx: CommandContext, nodeId: string, color: string | null): CommandOutcome | null {
    return treeOnly(setNodesColour(ctx.tree, [nodeId], color));
  },
  setColorSelection(ctx: CommandContext, color: string | null): CommandOutcome | null {
    return treeOnly(setNodesColour(ctx.tree, selectionOf(ctx), color));
  },
  toggleCheckbox(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return treeOnly(updateNode(ctx.tree, nodeId, toggleCheckbox));
  },
  toggleCheckboxSelection(ctx: CommandContext): CommandOutcome | null {
    return treeOnly(updateNodes(ctx.tree, selectionOf(ctx), toggleCheckbox));
  },
  addCheckbox(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return treeOnly(updateNode(ctx.tree, nodeId, (n) => void (n.checked = false)));
  },
  removeCheckbox(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return treeOnly(updateNode(ctx.tree, nodeId, (n) => void (n.checked = null)));
  },
  setProgress(ctx: CommandContext, nodeId: string, value: ProgressValue | null): CommandOutcome | null {
    return treeOnly(setNodesProgress(ctx.tree, [nodeId], value));
  },
  setProgressSelection(ctx: CommandContext, value: ProgressValue | null): CommandOutcome | null {
    return treeOnly(setNodesProgress(ctx.tree, selectionOf(ctx), value));
  },
  cycleProgress(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return treeOnly(updateNode(ctx.tree, nodeId, cycleProgress));
  },
  cycleProgressSelection(ctx: CommandContext): CommandOutcome | null {
    return treeOnly(updateNodes(ctx.tree, selectionOf(ctx), cycleProgress));
  },
  toggleIcon(ctx: CommandContext, nodeId: string, name: string | null): CommandOutcome | null {
    return treeOnly(updateNode(ctx.tree, nodeId, toggleIcon(name)));
  },
  toggleIconSelection(ctx: CommandContext, name: string | null): CommandOutcome | null {
    return treeOnly(toggleNodesIcon(ctx.tree, selectionOf(ctx), name));
  },
  setDates(ctx: CommandContext, nodeId: string, start: string | null, end: string | null): CommandOutcome | null {
    return treeOnly(
      updateNode(ctx.tree, nodeId, (n) => {
        if ((n.startDate ?? null) === (start || null) && (n.endDate ?? null) === (end || null)) return false;
        n.startDate = start || null;
        n.endDate = end || null;
      }),
    );
  },
  addWebLink(ctx: CommandContext, nodeId: string, link: WebLink): CommandOutcome | null {
    // A script or local address is never stored, whoever asks.
    const url = link.url.trim();
    if (url === '' || isBlockedLink(url)) return null;
    return treeOnly(
      updateNode(ctx.tree, nodeId, (n) => void (n.urls = [...(n.urls ?? []), { url, label: link.label.trim() }])),
    );
  },
  removeWebLink(ctx: CommandContext, nodeId: string, index: number): CommandOutcome | null {
    return treeOnly(
      updateNode(ctx.tree, nodeId, (n) => {
        if (!n.urls || index < 0 || index >= n.urls.length) return false;
        n.urls = n.urls.filter((_, i) => i !== index);
      }),
    );
  },
  setTags(ctx: CommandContext, nodeId: string, names: readonly string[]): CommandOutcome | null {
    return treeOnly(updateNode(ctx.tree, nodeId, (n) => void (n.tags = [...names])));
  },
  setVaultLink(
    ctx: CommandContext,
    nodeId: string,
    vault: { id: string; title: string } | null,
  ): CommandOutcome | null {
    return treeOnly(
      updateNode(ctx.tree, nodeId, (n) => {
        n.link = vault ? { type: 'vault', id: vault.id, label: vault.title } : null;
      }),
    );
  },
  moveUp(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return treeOnly(moveNode(ctx.tree, nodeId, 'up'));
  },
  moveDown(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return treeOnly(moveNode(ctx.tree, nodeId, 'down'));
  },
  reparent(ctx: CommandContext, nodeId: string, targetId: string): CommandOutcome | null {
    const tree = reparentNode(ctx.tree, nodeId, targetId);
    return tree ? { tree, select: nodeId } : null;
  },
  clearPosition(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return treeOnly(updateNode(ctx.tree, nodeId, clearPosition));
  },
  clearPositionsSelection(ctx: CommandContext): CommandOutcome | null {
    return treeOnly(clearPositions(ctx.tree, selectionOf(ctx)));
  },
  clearBranchPositions(ctx: CommandContext, nodeId: string): CommandOutcome | null {
    return treeOnly(clearBranchPositions(ctx.tree, nodeId));
  },
  clearAllPositions(ctx: CommandContext): CommandOutcome | null {
    return { tree: clearAllPositions(ctx.tree) };
  },
};

/** The progress presets of the context menu and the phone's property sheet. */
export const PROGRESS_STEPS: readonly ProgressValue[] = [0, 25, 50, 75, 100];

export type EditorCommandName = keyof typeof editorCommands;
type ArgsOf<K extends EditorCommandName> = (typeof editorCommands)[K] extends (
  ctx: CommandContext,
  ...args: infer A
) => unknown
  ? A
  : never;

export function commandContext(session: MapEditorSession): CommandContext {
  return {
    tree: session.tree,
    selectedId: session.selectedId,
    multiSelection: session.multiSelection,
    layout: (tree) => session.layout(tree),
  };
}

/** Runs one command against the session and commits its outcome. */
export function runCommand<K extends EditorCommandName>(
  session: MapEditorSession,
  name: K,
  ...args: ArgsOf<K>
): CommandOutcome | null {
  const command = editorCommands[name] as unknown as (ctx: CommandContext, ...a: ArgsOf<K>) => CommandOutcome | null;
  return session.apply(command(commandContext(session), ...args));
}

/**
 * Duplicates a branch with new ids and copies of its files, then inserts
 * the copy after the original in the tree as it is once the copies are
 * done (the user may have edited meanwhile). Answers the copy's id.
 */
export async function duplicateNode(
  session: MapEditorSession,
  nodeId: string,
  deps: CopyAttachmentsDeps,
): Promise<string | null> {
  if (nodeId === ROOT_ID) return null;
  const found = findNode(session.tree, nodeId);
  if (!found) return null;
  const { subtree } = await copyNodeAttachments(cloneWithNewIds(found.node), DUPLICATE_LABEL, deps);
  const tree = insertAfter(session.tree, nodeId, subtree);
  if (!tree) return null;
  session.apply({ tree, select: subtree.id });
  return subtree.id;
}
