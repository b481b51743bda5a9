// The map editor's parts, one job each, which `MapEditor` puts together:
// the session and what the canvas draws from it, the text field and the
// keys held for it, saving, the actions, the export menu, the sheets and the
// bar above the canvas.
export type {
  EditorSave,
  EditorTitle,
  EditorVersion,
  LinkableVault,
  MapEditorHandle,
  MapEditorProps,
  NodeFileOperations,
  VaultLinks,
} from './mapEditorProps';
export { editorDocument } from './editorDocument';
export { useEditorSession, type EditorSessionView } from './useEditorSession';
export { useTextEditing, type TextEditing } from './useTextEditing';
export { useEditorSave, CHANGE_DELAY_MS, type EditorSaveControl } from './useEditorSave';
export { useDocumentReport } from './useDocumentReport';
export { useEditorCommands, type EditorCommands, type EditorPanels } from './useEditorCommands';
export { useEditorExport, type EditorExport } from './useEditorExport';
export { useEditorSheets, type EditorSheets } from './useEditorSheets';
export { EditorTopBar, type EditorTopBarProps } from './EditorTopBar';
