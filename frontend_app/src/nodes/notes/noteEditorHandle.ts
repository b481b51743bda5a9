// The imperative side of the note editor, as the notes panel and its
// operations reach it. Kept apart from the editor itself, which is loaded
// only when a panel first opens.

export interface NoteEditorHandle {
  focus(): void;
  /** Measures the layout again and takes the focus (the pane became visible). */
  refresh(): void;
  getValue(): string;
  /** Replaces the selection (or the fallback, when empty) with its transformed text; the cursor goes after it. */
  editSelection(transform: (text: string) => string, fallback?: string): void;
  prefixLines(prefix: string, fallback?: string): void;
  /** Inserts the text as a block of its own lines at the selection. */
  insertBlock(text: string): void;
  /** Replaces the whole document when it differs. */
  replaceAll(text: string): void;
}
