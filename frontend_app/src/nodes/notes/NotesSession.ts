// The notes state of one map editor and its operations: which node's note
// is open, the text being written, whether it is stored yet, and the file
// operations of the panel. The document itself stays in the editor's
// session; every write goes there as an ordinary edit.
import { findNode, ROOT_ID, updateNode, type MapEditorSession, type NodeAttachment } from '../../map';
import { applyMarkdownAction } from './markdownActions';
import { filesAddedToNotes, NOTES_TEXTS, type MarkdownAction } from './messages';
import { noteLineFor, removeReferenceLines } from './noteAttachments';
import type { NoteEditorHandle } from './noteEditorHandle';
import { toggleTaskAt } from './taskLines';
import { writeNotesToNode } from './writeNotesToNode';

/** The pause after the last keystroke before the text is written into its node. */
export const NOTES_WRITE_DELAY_MS = 600;

export type NotesSaveState = 'saved' | 'saving';

export interface NotesState {
  open: boolean;
  /** The node whose note is open ("root" before the first opening). */
  nodeId: string;
  text: string;
  /** The note as it was when the panel opened: what a new note editor starts from. */
  initialText: string;
  saveState: NotesSaveState;
  uploadBusy: boolean;
  dropActive: boolean;
}

export interface NotesDeps {
  session: MapEditorSession;
  editor: () => NoteEditorHandle | null;
  /** The editor page's uploader; answers the new records, empty when it failed. */
  upload: () => ((nodeId: string, files: File[]) => Promise<NodeAttachment[]>) | undefined;
  /** The editor page's deletion; rejects when it failed. */
  deleteAttachment: () => ((file: NodeAttachment) => Promise<void>) | undefined;
  loadPreviews: (files: readonly NodeAttachment[]) => void;
  releasePreview: (attachmentId: string) => void;
  toast: (text: string) => void;
}

const CLOSED: NotesState = Object.freeze({
  open: false,
  nodeId: ROOT_ID,
  text: '',
  initialText: '',
  saveState: 'saved',
  uploadBusy: false,
  dropActive: false,
});

export class NotesSession {
  private current: NotesState = CLOSED;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: NotesDeps) {}

  get state(): NotesState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(change: Partial<NotesState>): void {
    this.current = { ...this.current, ...change };
    for (const listener of [...this.listeners]) listener();
  }

  private storedNote(): string | null {
    const found = findNode(this.deps.session.tree, this.current.nodeId);
    return found ? (found.node.notes ?? '') : null;
  }

  /** Whether the panel still shows the node's note (an upload or deletion may outlast it). */
  private showing(nodeId: string): boolean {
    return this.current.open && this.current.nodeId === nodeId;
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  openNotes(nodeId: string): void {
    this.cancelTimer();
    const found = findNode(this.deps.session.tree, nodeId);
    const note = found?.node.notes ?? '';
    this.set({ open: true, nodeId, text: note, initialText: note, saveState: 'saved', dropActive: false });
  }

  /** Every change of the editor's text: written 600 ms after the last one. */
  setText(text: string): void {
    this.cancelTimer();
    if (!this.current.open) {
      this.set({ text });
      return;
    }
    if (text === this.storedNote()) {
      this.set({ text, saveState: 'saved' });
      return;
    }
    this.set({ text, saveState: 'saving' });
    this.timer = setTimeout(() => {
      this.timer = null;
      this.writeNow();
    }, NOTES_WRITE_DELAY_MS);
  }

  /** Writes the current text at once (closing, Ctrl/Cmd+Enter, Ctrl/Cmd+S). */
  writeNow(): void {
    this.cancelTimer();
    writeNotesToNode(this.deps.session, this.current.text, this.current.nodeId);
    if (this.current.saveState !== 'saved') this.set({ saveState: 'saved' });
  }

  saveNotes(): void {
    if (!this.current.open) return;
    this.writeNow();
  }

  close(): void {
    if (!this.current.open) return;
    this.writeNow();
    this.set({ open: false, saveState: 'saved', dropActive: false });
  }

  deleteNote(): void {
    this.cancelTimer();
    writeNotesToNode(this.deps.session, '', this.current.nodeId);
    this.set({ open: false, text: '', saveState: 'saved', dropActive: false });
  }

  markdownAction(action: MarkdownAction): void {
    applyMarkdownAction(this.deps.editor(), action);
  }

  toggleTask(index: number): void {
    const next = toggleTaskAt(this.current.text, index);
    if (next === null) return;
    this.deps.editor()?.replaceAll(next);
    // The editor reports the change as well; without one, the text is set here.
    this.setText(next);
  }

  setDropActive(active: boolean): void {
    if (active !== this.current.dropActive) this.set({ dropActive: active });
  }

  async addFiles(files: readonly File[]): Promise<void> {
    const upload = this.deps.upload();
    if (!upload || files.length === 0) {
      this.deps.toast(NOTES_TEXTS.unavailable);
      this.setDropActive(false);
      return;
    }
    const nodeId = this.current.nodeId;
    this.set({ uploadBusy: true });
    try {
      const made = await upload(nodeId, [...files]);
      if (made.length === 0) return;
      // The panel may have moved on to another note meanwhile: the text then
      // comes from the node itself, never from whatever editor is open now.
      const shown = this.showing(nodeId);
      const editor = shown ? this.deps.editor() : null;
      const stored = findNode(this.deps.session.tree, nodeId)?.node.notes ?? '';
      const before = editor ? editor.getValue() : shown ? this.current.text : stored;
      const present = new Set(before.split('\n').map((line) => line.trim()));
      const lines = made.map(noteLineFor).filter((line) => !present.has(line.trim()));
      let text = before;
      if (lines.length > 0) {
        const block = lines.join('\n');
        if (editor) {
          editor.insertBlock(block);
          text = editor.getValue();
        } else {
          text = before.trim() === '' ? block : `${before}\n${block}`;
        }
      }
      // The latest tree, not the one seen when the upload began.
      const next = updateNode(this.deps.session.tree, nodeId, (node) => {
        node.attachments = [...(node.attachments ?? []), ...made];
        node.notes = text;
      });
      if (!next) throw new Error('the node is gone');
      if (shown) this.cancelTimer();
      this.deps.session.commitTree(next);
      if (shown) this.set({ text, saveState: 'saved' });
      this.deps.loadPreviews(made);
      this.deps.toast(filesAddedToNotes(made.length));
    } catch {
      this.deps.toast(NOTES_TEXTS.uploadFailed);
    } finally {
      this.set({ uploadBusy: false, dropActive: false });
    }
  }

  async removeAttachment(file: NodeAttachment): Promise<void> {
    const remove = this.deps.deleteAttachment();
    if (!remove) return;
    const nodeId = this.current.nodeId;
    try {
      await remove(file);
    } catch {
      this.deps.toast(NOTES_TEXTS.attachmentDeleteFailed);
      return;
    }
    // As with an upload: the note shown now may be another node's.
    const shown = this.showing(nodeId);
    let text = '';
    const next = updateNode(this.deps.session.tree, nodeId, (node) => {
      node.attachments = (node.attachments ?? []).filter((a) => a.attachment_id !== file.attachment_id);
      // The text being written is the latest; the stored note may lag behind it.
      text = removeReferenceLines(shown ? this.current.text : (node.notes ?? ''), file.attachment_id);
      node.notes = text;
    });
    if (next) {
      this.deps.session.commitTree(next);
      if (shown) {
        this.cancelTimer();
        this.deps.editor()?.replaceAll(text);
        this.set({ text, saveState: 'saved' });
      }
    }
    this.deps.releasePreview(file.attachment_id);
    this.deps.toast(NOTES_TEXTS.attachmentRemoved);
  }

  dispose(): void {
    this.cancelTimer();
    this.listeners.clear();
  }
}
