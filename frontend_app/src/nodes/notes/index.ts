// Public face of notes: the panel, its session and the note renderer.
export { NotesPanel, type NotesPanelProps, type NoteTag } from './NotesPanel';
export {
  NotesSession,
  NOTES_WRITE_DELAY_MS,
  type NotesState,
  type NotesSaveState,
  type NotesDeps,
} from './NotesSession';
export { useNotesPanel, type NotesPanelControl, type NotesPanelDeps } from './useNotesPanel';
export { renderNoteHtml, type RenderNoteOptions } from './renderNoteHtml';
export { normalizeBareTasks, toggleTaskAt } from './taskLines';
export { writeNotesToNode } from './writeNotesToNode';
export { noteLineFor, referencedAttachments, removeReferenceLines } from './noteAttachments';
export type { NoteEditorHandle } from './noteEditorHandle';
export { NOTES_TEXTS } from './messages';
