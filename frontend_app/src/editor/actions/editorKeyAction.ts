// What a key (or a menu entry) asks the editor to do. The key handler only
// decides; the editor owns the operations and runs them.

export type NavDirection = 'ArrowUp' | 'ArrowDown' | 'ArrowLeft' | 'ArrowRight';
export type VaultFilesTab = 'attachments' | 'shares' | 'publish';

export type EditorKeyAction =
  | { type: 'saveMap' }
  | { type: 'saveNotes' }
  | { type: 'cancelTextEdit' }
  | { type: 'closeIconPicker' }
  | { type: 'closeColourPicker' }
  | { type: 'addChild'; side: 'left' | null }
  | { type: 'addSibling' }
  | { type: 'deleteNode' }
  | { type: 'deleteSelection' }
  | { type: 'chooseImage' }
  | { type: 'beginTextEdit' }
  | { type: 'openNotes'; focusEditor: boolean }
  | { type: 'openVaultLink' }
  | { type: 'toggleColourPicker' }
  | { type: 'toggleIconPicker' }
  | { type: 'toggleDates' }
  | { type: 'toggleWebLinks' }
  | { type: 'toggleLabels' }
  | { type: 'toggleFocusMode' }
  | { type: 'toggleShortcuts' }
  | { type: 'chooseAttachments' }
  | { type: 'openVaultFiles'; tab: VaultFilesTab }
  | { type: 'republish' }
  | { type: 'escape' }
  | { type: 'copyBranches'; cut: boolean }
  | { type: 'paste' }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'toggleFold'; selection: boolean }
  | { type: 'selectRoot' }
  | { type: 'cycleCheckbox' }
  | { type: 'cycleProgress' }
  | { type: 'resetPosition'; selection: boolean }
  | { type: 'resetAllPositions' }
  | { type: 'autoAlign' }
  | { type: 'openSearch' }
  | { type: 'navigate'; direction: NavDirection; extend: boolean }
  | { type: 'zoom'; delta: number }
  | { type: 'fitView' }
  | { type: 'toggleColourTray' }
  | { type: 'toggleIconTray' }
  | { type: 'showHistory' }
  | { type: 'closeHistory' }
  | { type: 'back' };

export type EditorKeyActionType = EditorKeyAction['type'];

/** The editor's operations, one per action; an operation the editor lacks leaves its keys to the browser. */
export type EditorActionHandlers = {
  [K in EditorKeyActionType]?: (action: Extract<EditorKeyAction, { type: K }>) => void;
};

/** Runs an action through the handlers; false when the editor has no operation for it. */
export function runEditorAction(handlers: EditorActionHandlers, action: EditorKeyAction): boolean {
  const handler = handlers[action.type] as ((a: EditorKeyAction) => void) | undefined;
  if (!handler) return false;
  handler(action);
  return true;
}
