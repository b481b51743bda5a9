import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { findNode, MapEditorSession, type MapNode, type NodeAttachment } from '../../map';
import { NOTES_WRITE_DELAY_MS, NotesSession, type NotesDeps } from './NotesSession';

const tree = (): MapNode => ({
  id: 'root',
  text: 'Root',
  children: [
    { id: 'n1', text: 'Child', notes: 'first', children: [] },
    { id: 'n2', text: 'Other', notes: 'second', children: [] },
  ],
});

const file = (id: string, name: string, type = 'application/pdf'): NodeAttachment => ({
  attachment_id: id,
  name,
  content_type: type,
  size_bytes: 2048,
});

function setup(overrides: Partial<NotesDeps> = {}) {
  const session = new MapEditorSession({ version: 'tree', root: tree() });
  const toast = vi.fn();
  const notes = new NotesSession({
    session,
    editor: () => null,
    upload: () => undefined,
    deleteAttachment: () => undefined,
    loadPreviews: vi.fn(),
    releasePreview: vi.fn(),
    toast,
    ...overrides,
  });
  const stored = () => findNode(session.tree, 'n1')?.node.notes;
  return { session, notes, toast, stored };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('writing a note back into its node', () => {
  it('writes 600 ms after the last keystroke, each keystroke restarting the wait', () => {
    const { notes, session, stored } = setup();
    notes.openNotes('n1');
    expect(notes.state).toMatchObject({ open: true, nodeId: 'n1', text: 'first', initialText: 'first' });
    notes.setText('first a');
    vi.advanceTimersByTime(NOTES_WRITE_DELAY_MS - 1);
    notes.setText('first ab');
    vi.advanceTimersByTime(NOTES_WRITE_DELAY_MS - 1);
    expect(stored()).toBe('first');
    expect(notes.state.saveState).toBe('saving');
    vi.advanceTimersByTime(1);
    expect(stored()).toBe('first ab');
    expect(notes.state.saveState).toBe('saved');
    // One undoable edit for the whole burst.
    expect(session.undo()).toBe(true);
    expect(stored()).toBe('first');
  });

  it('reads "saved" at once when the text comes back to the stored note', () => {
    const { notes } = setup();
    notes.openNotes('n1');
    notes.setText('firs');
    notes.setText('first');
    expect(notes.state.saveState).toBe('saved');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('closing 100 ms after the last keystroke stores the text at once, and reopening shows it', () => {
    const { notes, session, stored } = setup();
    const changes = vi.fn();
    session.subscribe(changes);
    notes.openNotes('n1');
    notes.setText('typed fast');
    vi.advanceTimersByTime(100);
    notes.close();
    expect(stored()).toBe('typed fast');
    expect(notes.state).toMatchObject({ open: false, saveState: 'saved' });
    // The cancelled timer writes nothing later.
    vi.advanceTimersByTime(NOTES_WRITE_DELAY_MS);
    expect(changes).toHaveBeenCalledTimes(1);
    notes.openNotes('n1');
    expect(notes.state.initialText).toBe('typed fast');
  });

  it('saves on request and deletes the note, closing the panel', () => {
    const { notes, stored } = setup();
    notes.openNotes('n1');
    notes.setText('kept');
    notes.saveNotes();
    expect(stored()).toBe('kept');
    notes.deleteNote();
    expect(stored()).toBe('');
    expect(notes.state).toMatchObject({ open: false, text: '' });
  });
});

describe('tasks and files', () => {
  it('toggles the task a Read-mode checkbox shows, skipping fenced code', () => {
    const replaceAll = vi.fn();
    const { notes, stored } = setup({ editor: () => ({ replaceAll }) as never });
    notes.openNotes('n1');
    notes.setText('- [ ] a\n```\n- [ ] code\n```\n- [ ] b\n- [ ] c');
    notes.toggleTask(2);
    expect(replaceAll).toHaveBeenCalledWith('- [ ] a\n```\n- [ ] code\n```\n- [ ] b\n- [x] c');
    vi.advanceTimersByTime(NOTES_WRITE_DELAY_MS);
    expect(stored()).toBe('- [ ] a\n```\n- [ ] code\n```\n- [ ] b\n- [x] c');
  });

  it('adds a line per new file once, attaching every file to the node', async () => {
    const pdf = file('0b9e2c5f-1a2b-4c3d', 'r]eport.pdf');
    const png = file('local-7d1e2c5f-1a2b', 'photo.png', 'image/png');
    const upload = vi.fn(async () => [pdf, png]);
    const { notes, session, toast } = setup({ upload: () => upload });
    notes.openNotes('n1');
    notes.setText(`first\n![photo.png](attachment://${png.attachment_id})`);
    await notes.addFiles([new File(['x'], 'a')]);
    const node = findNode(session.tree, 'n1')!.node;
    expect(node.notes).toBe(
      `first\n![photo.png](attachment://${png.attachment_id})\n[Attachment: r\\]eport.pdf](attachment://${pdf.attachment_id})`,
    );
    expect(node.attachments?.map((a) => a.attachment_id)).toEqual([pdf.attachment_id, png.attachment_id]);
    expect(toast).toHaveBeenCalledWith('2 files added to notes');
    expect(notes.state.uploadBusy).toBe(false);
  });

  it('says so when attaching is unavailable or the upload fails', async () => {
    const failing = setup({ upload: () => async () => Promise.reject(new Error('x')) });
    failing.notes.openNotes('n1');
    await failing.notes.addFiles([new File(['x'], 'a')]);
    expect(failing.toast).toHaveBeenCalledWith('File upload failed');
    const none = setup();
    await none.notes.addFiles([new File(['x'], 'a')]);
    expect(none.toast).toHaveBeenCalledWith('Attachments are unavailable in this mode');
  });

  it('removes a deleted file and every line that names it; a failed deletion changes nothing', async () => {
    const pdf = file('0b9e2c5f-1a2b-4c3d', 'report.pdf');
    let fail = true;
    const remove = vi.fn(async () => {
      if (fail) throw new Error('no');
    });
    const { notes, session, toast } = setup({ deleteAttachment: () => remove });
    notes.openNotes('n1');
    notes.setText(
      `a\n[Attachment: report.pdf](attachment://${pdf.attachment_id})\nsee attachment://${pdf.attachment_id} too\nb`,
    );
    notes.saveNotes();
    const withFile = updateTree(session, pdf);
    await notes.removeAttachment(pdf);
    expect(toast).toHaveBeenLastCalledWith('Attachment delete failed');
    expect(session.tree).toBe(withFile);
    fail = false;
    await notes.removeAttachment(pdf);
    const node = findNode(session.tree, 'n1')!.node;
    expect(node.notes).toBe('a\nb');
    expect(node.attachments).toEqual([]);
    expect(toast).toHaveBeenLastCalledWith('Attachment removed');
  });
});

describe('a file operation that outlasts its note', () => {
  /** A note editor as the panel makes one per opening: it holds the text of the note it was opened on. */
  function panelEditor(notes: NotesSession) {
    let value = '';
    const handle = {
      getValue: () => value,
      insertBlock: (block: string) => {
        value = value.trim() === '' ? block : `${value}\n${block}`;
      },
      replaceAll: (text: string) => {
        value = text;
      },
    };
    notes.subscribe(() => {
      if (notes.state.open) value = notes.state.text;
    });
    return () => handle as never;
  }

  const pdf = file('0b9e2c5f-1a2b-4c3d', 'report.pdf');
  const line = `[Attachment: report.pdf](attachment://${pdf.attachment_id})`;

  it.each([
    ['an upload', 'upload', `first\n${line}`, 'second'],
    ['a deletion', 'deletion', 'first', `second\n${line}`],
  ])('%s ending while another note is open changes only its own note', async (_label, what, ownNote, otherNote) => {
    let finish: () => void = () => {};
    const pending = new Promise<void>((resolve) => (finish = resolve));
    let editor: () => never = () => null as never;
    const { notes, session } = setup({
      editor: () => editor(),
      upload: () => async () => {
        await pending;
        return [pdf];
      },
      deleteAttachment: () => () => pending,
    });
    editor = panelEditor(notes);
    const noteOf = (id: string) => findNode(session.tree, id)!.node.notes;
    if (what === 'deletion') {
      const root = structuredClone(session.tree);
      findNode(root, 'n1')!.node.notes = `first\n${line}`;
      findNode(root, 'n1')!.node.attachments = [pdf];
      findNode(root, 'n2')!.node.notes = `second\n${line}`;
      session.commitTree(root);
    }
    notes.openNotes('n1');
    const running = what === 'upload' ? notes.addFiles([new File(['x'], 'report.pdf')]) : notes.removeAttachment(pdf);
    notes.close();
    notes.openNotes('n2');
    finish();
    await running;
    expect(noteOf('n1')).toBe(ownNote);
    expect(noteOf('n2')).toBe(otherNote);
    expect(notes.state).toMatchObject({ open: true, nodeId: 'n2', text: otherNote });
    expect(findNode(session.tree, 'n1')!.node.attachments ?? []).toEqual(what === 'upload' ? [pdf] : []);
  });
});

function updateTree(session: MapEditorSession, attached: NodeAttachment): MapNode {
  const root = structuredClone(session.tree);
  findNode(root, 'n1')!.node.attachments = [attached];
  session.commitTree(root);
  return root;
}
