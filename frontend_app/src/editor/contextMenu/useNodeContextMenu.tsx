// The editor's side of the node context menu: which node it is open on,
// the rows for that node, and what each row runs. Action rows run through
// the action table and the editor's handlers, with the node selected alone.
import { useCallback, useState, type ReactElement } from 'react';
import { useLatest } from '../../shared';
import {
  actionOffered,
  findEditorAction,
  runEditorAction,
  type ActionState,
  type EditorActionHandlers,
} from '../actions';
import { duplicateNode, findNode, runCommand, type CopyAttachmentsDeps, type MapEditorSession } from '../../map';
import { contextMenuRows, nodeMenuFacts, type LocalMenuOp, type PictureSizeClass } from './menuEntries';
import { NodeContextMenu } from './NodeContextMenu';

export interface NodeContextMenuDeps {
  session: MapEditorSession;
  handlers: EditorActionHandlers;
  /** The editor's state as its actions see it (the menu sets the root and multi-selection itself). */
  state: ActionState;
  canPaste: boolean;
  select: (id: string, multi: ReadonlySet<string>) => void;
  setPictureSize: (nodeId: string, size: PictureSizeClass) => void;
  removePicture: (nodeId: string) => void;
  openPictureSizes: () => void;
  /** Copies the files of a duplicated branch. */
  duplicate: CopyAttachmentsDeps;
}

export interface NodeContextMenuControl {
  open: (nodeId: string, x: number, y: number) => void;
  close: () => void;
  /** The menu while open, else null. */
  element: ReactElement | null;
}

const ALONE: ReadonlySet<string> = new Set();

export function useNodeContextMenu(deps: NodeContextMenuDeps): NodeContextMenuControl {
  const latest = useLatest(deps);
  const [at, setAt] = useState<{ nodeId: string; x: number; y: number } | null>(null);

  const open = useCallback((nodeId: string, x: number, y: number) => setAt({ nodeId, x, y }), []);
  const close = useCallback(() => setAt(null), []);

  let element: ReactElement | null = null;
  const facts = at ? nodeMenuFacts(deps.session.tree, at.nodeId, deps.canPaste, deps.session.imageSizes) : null;
  if (at && facts) {
    const nodeId = at.nodeId;
    const state: ActionState = { ...deps.state, rootSelected: facts.root, multiSelection: false };
    const rows = contextMenuRows(facts, (id) => actionOffered(id, deps.handlers, state));
    const runLocal = (d: NodeContextMenuDeps, op: LocalMenuOp) => {
      const { session } = d;
      switch (op.op) {
        case 'removeVaultLink':
          return void runCommand(session, 'setVaultLink', nodeId, null);
        case 'removeImage':
          return d.removePicture(nodeId);
        case 'removeCheckbox':
          return void runCommand(session, 'removeCheckbox', nodeId);
        case 'moveUp':
          return void runCommand(session, 'moveUp', nodeId);
        case 'moveDown':
          return void runCommand(session, 'moveDown', nodeId);
        case 'duplicate':
          return void duplicateNode(session, nodeId, d.duplicate);
        case 'setProgress':
          return void runCommand(session, 'setProgress', nodeId, op.value);
        case 'setPictureSize':
          return d.setPictureSize(nodeId, op.size);
        case 'openPictureSizes':
          return d.openPictureSizes();
      }
    };
    const onRun = (run: { action: string } | LocalMenuOp) => {
      const d = latest.current;
      setAt(null);
      // The menu acts on its node alone.
      if (!findNode(d.session.tree, nodeId)) return;
      d.select(nodeId, ALONE);
      if ('action' in run) {
        const action = findEditorAction(run.action)?.perform(state);
        if (action) runEditorAction(d.handlers, action);
      } else {
        runLocal(d, run);
      }
    };
    element = (
      <NodeContextMenu
        x={at.x}
        y={at.y}
        nodeText={findNode(deps.session.tree, nodeId)?.node.text}
        rows={rows}
        onRun={onRun}
        onClose={close}
      />
    );
  }
  return { open, close, element };
}
