// The editor's branch clipboard: lives while the editor is open, never stored.
import {
  PASTED_COPY_LABEL,
  ROOT_ID,
  cloneWithNewIds,
  copyNodeAttachments,
  deepCopy,
  deleteNodes,
  findNode,
  outlineText,
  pasteNodes,
  subtreeIds,
  topLevelSelection,
  allNodes,
  type CommandOutcome,
  type CopyAttachmentsDeps,
  type MapNode,
} from '../../map';
import { CANNOT_CUT_ROOT, clipboardToast } from './messages';

export interface BranchClipboardRecord {
  nodes: MapNode[];
  cut: boolean;
  outline: string;
  onSystemClipboard: boolean;
}

export interface BranchClipboardDeps {
  /** The tree as it is at this moment (a paste finishes after its file copies). */
  currentTree: () => MapNode;
  commit: (outcome: CommandOutcome) => void;
  toast: (text: string) => void;
  /** Writes plain text to the system clipboard where the browser offers it. */
  writeText?: (text: string) => Promise<void>;
  attachments: CopyAttachmentsDeps;
}

function systemWriteText(): ((text: string) => Promise<void>) | undefined {
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  return clipboard?.writeText ? (text) => clipboard.writeText(text) : undefined;
}

export class BranchClipboard {
  record: BranchClipboardRecord | null = null;

  constructor(private readonly deps: BranchClipboardDeps) {}

  get hasContent(): boolean {
    return this.record !== null;
  }

  /** Copies (or cuts) the top-level branches of the ids; the root only ever copies. */
  copyBranches(ids: Iterable<string>, cut: boolean): BranchClipboardRecord | null {
    const tree = this.deps.currentTree();
    const branches = topLevelSelection(tree, ids, !cut);
    if (branches.length === 0) {
      if (cut) this.deps.toast(CANNOT_CUT_ROOT);
      return null;
    }
    const record: BranchClipboardRecord = {
      nodes: branches.map((b) => deepCopy(b)),
      cut,
      outline: outlineText(branches),
      onSystemClipboard: false,
    };
    this.record = record;
    const write = this.deps.writeText ?? systemWriteText();
    if (write) {
      write(record.outline).then(
        () => {
          record.onSystemClipboard = true;
        },
        () => undefined,
      );
    }
    if (cut) {
      const removed = deleteNodes(
        tree,
        branches.map((b) => b.id),
      );
      if (removed) this.deps.commit({ tree: removed.tree, select: removed.parentId, clearMultiSelection: true });
    }
    this.deps.toast(
      clipboardToast(
        cut,
        branches.map((b) => b.text ?? ''),
      ),
    );
    return record;
  }

  /**
   * Pastes under the target (the root when the target is gone). A cut whose
   * branches are no longer in the tree moves them back with their ids and
   * files, once; every other paste inserts clones with new ids and copies
   * of their files. Answers the first pasted node's id.
   */
  async pasteBranches(targetId: string): Promise<string | null> {
    const record = this.record;
    if (!record) return null;
    let nodes: MapNode[];
    const ids = subtreeIds(record.nodes);
    const present = new Set(allNodes(this.deps.currentTree()).map((n) => n.id));
    if (record.cut && ![...ids].some((id) => present.has(id))) {
      nodes = record.nodes.map((n) => deepCopy(n));
      record.cut = false;
    } else {
      nodes = [];
      for (const branch of record.nodes) {
        const { subtree } = await copyNodeAttachments(
          cloneWithNewIds(branch),
          PASTED_COPY_LABEL,
          this.deps.attachments,
        );
        nodes.push(subtree);
      }
    }
    const tree = this.deps.currentTree();
    const parentId = findNode(tree, targetId) ? targetId : ROOT_ID;
    const pasted = pasteNodes(tree, parentId, nodes);
    const first = nodes[0];
    if (!pasted || !first) return null;
    this.deps.commit({ tree: pasted, select: first.id, clearMultiSelection: true });
    return first.id;
  }
}
