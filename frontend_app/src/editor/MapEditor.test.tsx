import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forceTextWidthFallback, type MapDocument, type MapEditorSession } from '../map';
import { useInterfaceStore, useThemeStore } from '../shell';
import { mockStageRect } from './canvas/test/fixtures';
import { MapEditor, type EditorSave, type EditorVersion, type MapEditorProps } from './MapEditor';

const doc: MapDocument = {
  version: 'tree',
  root: { id: 'root', text: 'Root', children: [{ id: 'n1', text: 'One', children: [] }] },
  view_state: { pan_x: 100, pan_y: 100, zoom: 1, focus_mode: false, focus_anchor_id: null, selected_node_id: 'root' },
  image_sizes: { S: 64, M: 128, L: 256 },
};

beforeEach(() => {
  vi.useFakeTimers();
  forceTextWidthFallback(true);
  useThemeStore.setState({ autosaveMode: 'change' });
});
afterEach(() => {
  vi.useRealTimers();
  forceTextWidthFallback(false);
});

interface MountExtra extends Partial<Omit<MapEditorProps, 'save' | 'version'>> {
  save?: Partial<EditorSave>;
  version?: Partial<EditorVersion>;
}

function mount(onSave: EditorSave['onSave'], { save, version, ...extra }: MountExtra = {}) {
  const pending: boolean[] = [];
  const props: MapEditorProps = {
    vaultId: 'v1',
    initialTree: doc,
    externalNodeAttachments: {},
    title: { text: 'Plan', onChange: () => {}, changed: false },
    save: { onSave, saving: false, message: null, error: null, ...save },
    version: { label: 'v1', tooltip: '', ...version },
    onPendingChange: (p) => pending.push(p),
    ...extra,
  };
  const view = render(<MapEditor {...props} />);
  const saveButton = () => view.container.querySelector('.mm-save-btn') as HTMLButtonElement;
  return { view, saveButton, pending };
}

/** Renames node n1 through the canvas's own text field. */
async function rename(container: HTMLElement, text: string) {
  fireEvent.doubleClick(container.querySelector('g[data-node="n1"]')!);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(50);
  });
  const field = container.querySelector('textarea.mm-edit-textarea') as HTMLTextAreaElement;
  fireEvent.change(field, { target: { value: text } });
  fireEvent.keyDown(field, { key: 'Enter' });
}

describe('MapEditor saving', () => {
  it('keeps the unsaved mark after a failed save and retries by itself', async () => {
    const onSave = vi.fn().mockResolvedValueOnce(false).mockResolvedValue(true);
    const { view, saveButton, pending } = mount(onSave);
    await rename(view.container, 'Changed');
    expect(saveButton().className).toContain('mm-save-btn--dirty');
    expect(pending.at(-1)).toBe(true);

    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(onSave).toHaveBeenCalledTimes(1);
    expect((onSave.mock.calls[0]![0] as MapDocument).root.children[0]!.text).toBe('Changed');
    expect(saveButton().className).toContain('mm-save-btn--dirty');

    // The retry waits longer after a failure, then the stored save clears the mark.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect(onSave).toHaveBeenCalledTimes(2);
    expect(saveButton().className).not.toContain('mm-save-btn--dirty');
    expect(pending.at(-1)).toBe(false);
  });

  it('does not save by itself over content that could not be read, but saves on request', async () => {
    const onSave = vi.fn().mockResolvedValue(true);
    const { view, saveButton } = mount(onSave, { save: { autosaveBlocked: true } });
    await rename(view.container, 'Changed');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(onSave).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.click(saveButton());
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it('merges the service attachments into the saved document', async () => {
    const onSave = vi.fn().mockResolvedValue(true);
    const ref = {
      attachment_id: 'a1',
      preview_attachment_id: null,
      name: 'f.txt',
      content_type: 'text/plain',
      size_bytes: 3,
      preview_content_type: null,
      uploaded_at: '2026-01-01',
    };
    const { view } = mount(onSave, { externalNodeAttachments: { n1: [ref] } });
    await rename(view.container, 'Changed');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect((onSave.mock.calls[0]![0] as MapDocument).root.children[0]!.attachments).toEqual([ref]);
  });
});

describe('MapEditor files', () => {
  const picked = (container: HTMLElement, files: File[]) => {
    const input = container.querySelector('input[data-chooser="attachments"]') as HTMLInputElement;
    Object.defineProperty(input, 'files', { value: files, configurable: true });
    fireEvent.change(input);
  };
  const onN1 = { ...doc, view_state: { ...doc.view_state, selected_node_id: 'n1' } };
  const entry = {
    attachment_id: 'a1',
    preview_attachment_id: 'a2',
    name: 'report.pdf',
    content_type: 'application/pdf',
    size_bytes: 12345,
    preview_content_type: 'image/svg+xml',
    preview_kind: 'card' as const,
    uploaded_at: '2026-12-15T12:00:00.000Z',
  };

  it('attaches picked files to the selected node on the tree as it is after the upload', async () => {
    let finish!: (made: (typeof entry)[]) => void;
    const onNodeFileDrop = vi.fn(() => new Promise<(typeof entry)[]>((resolve) => (finish = resolve)));
    const onSave = vi.fn().mockResolvedValue(true);
    const { view } = mount(onSave, { initialTree: onN1, files: { onNodeFileDrop } });
    const file = new File(['x'], 'report.pdf', { type: 'application/pdf' });
    picked(view.container, [file]);
    expect(onNodeFileDrop).toHaveBeenCalledWith('n1', [file]);
    expect(view.container.textContent).toContain('Encrypting dropped files…');

    // An edit made while the file uploads is kept.
    await rename(view.container, 'Renamed meanwhile');
    await act(async () => {
      finish([entry]);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(view.container.textContent).toContain('1 encrypted file attached');
    expect(view.container.textContent).not.toContain('Encrypting dropped files…');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    const saved = (onSave.mock.calls.at(-1)![0] as MapDocument).root.children[0]!;
    expect(saved.text).toBe('Renamed meanwhile\n[Attachment: report.pdf](attachment://a1)');
    expect(saved.attachments).toEqual([entry]);
  });

  it('says so when an upload gives nothing, and does nothing with the root selected', async () => {
    const onNodeFileDrop = vi.fn(async () => []);
    const onSave = vi.fn().mockResolvedValue(true);
    const first = mount(onSave, { initialTree: onN1, files: { onNodeFileDrop } });
    picked(first.view.container, [new File(['x'], 'a.txt')]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(first.view.container.textContent).toContain('Attachment upload failed');
    first.view.unmount();

    const onRoot = mount(onSave, { files: { onNodeFileDrop } });
    picked(onRoot.view.container, [new File(['x'], 'a.txt')]);
    expect(onNodeFileDrop).toHaveBeenCalledTimes(1);
  });
});

/** A key pressed where the focus is, as the browser sends it. */
function key(k: string, extra: Partial<KeyboardEventInit> = {}) {
  const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra });
  const focused = document.activeElement;
  act(() => {
    if (focused && focused !== document.body) focused.dispatchEvent(event);
    else window.dispatchEvent(event);
  });
  return event;
}

/** Lets the add's edit start and then its field take the focus (each step waits on the one before). */
async function settle() {
  for (let i = 0; i < 3; i += 1) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
    });
  }
}

const texts = (root: MapDocument['root']): string[] => root.children.map((c) => c.text);

describe('MapEditor keys', () => {
  it('types keys pressed before the new field has the focus into it, in order, and keeps the nodes of fast typing', async () => {
    const reported: MapDocument[] = [];
    mount(vi.fn().mockResolvedValue(true), { onTreeChange: (d) => reported.push(d) });
    // Tab, then "gap0" at once: none of "a" (align) or "p" (progress) may run as a command.
    for (const k of ['Tab', 'g', 'a', 'p', '0']) key(k);
    await settle();
    const field = document.querySelector('textarea.mm-edit-textarea') as HTMLTextAreaElement;
    expect(field.value).toBe('gap0');

    // A whole run typed faster than the fields open: commit, a sibling, its text, commit.
    for (const k of ['Enter', 'Enter', 'h', 'i', 'Backspace', 'o', 'Enter']) key(k);
    await settle();
    expect(texts(reported.at(-1)!.root)).toEqual(['One', 'gap0', 'ho']);
    expect(document.querySelector('textarea.mm-edit-textarea')).toBeNull();
  });

  it('holds keys typed right after F2 for the rename field', async () => {
    const reported: MapDocument[] = [];
    const { view } = mount(vi.fn().mockResolvedValue(true), { onTreeChange: (d) => reported.push(d) });
    fireEvent.click(view.container.querySelector('g[data-node="n1"]')!);
    for (const k of ['F2', ' ', 'a', 'p', 'Enter']) key(k);
    await settle();
    expect(texts(reported.at(-1)!.root)).toEqual(['One ap']);
    expect(document.querySelector('textarea.mm-edit-textarea')).toBeNull();
  });

  it('draws a node added on a hidden root side, showing that side again', async () => {
    const { view } = mount(vi.fn().mockResolvedValue(true), {
      initialTree: { ...doc, root: { ...doc.root, children: [{ id: 'n1', text: 'One', side: 'left', children: [] }] } },
    });
    const leftButton = () => view.container.querySelector('.mm-collapse-btn') as Element;
    fireEvent.click(leftButton());
    expect(view.container.querySelector('g[data-node="n1"]')).toBeNull();
    key('Tab', { shiftKey: true });
    await settle();
    const drawn = [...view.container.querySelectorAll('g[data-node]')].map((g) => g.getAttribute('data-node'));
    expect(drawn).toContain('n1');
    expect(drawn).toHaveLength(3);
    expect(view.container.querySelector('textarea.mm-edit-textarea')).not.toBeNull();
  });

  it('pastes a copied branch on the paste event (Ctrl+V)', async () => {
    const reported: MapDocument[] = [];
    const { view } = mount(vi.fn().mockResolvedValue(true), { onTreeChange: (d) => reported.push(d) });
    fireEvent.click(view.container.querySelector('g[data-node="n1"]')!);
    key('c', { ctrlKey: true });
    const paste = new Event('paste', { bubbles: true, cancelable: true });
    await act(async () => {
      window.dispatchEvent(paste);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(paste.defaultPrevented).toBe(true);
    const n1 = reported.at(-1)!.root.children[0]!;
    expect(n1.children.map((c) => c.text)).toEqual(['One']);
    expect(n1.children[0]!.id).not.toBe('n1');
  });

  it('while the version panel is open keeps Ctrl+S from the browser and closes the panel on Escape', () => {
    const onSave = vi.fn().mockResolvedValue(true);
    const onShowHistory = vi.fn();
    mount(onSave, { version: { historyOpen: true, onShowHistory } });
    expect(key('s', { ctrlKey: true }).defaultPrevented).toBe(true);
    expect(key('Tab').defaultPrevented).toBe(false);
    expect(onSave).not.toHaveBeenCalled();
    key('Escape');
    expect(onShowHistory).toHaveBeenCalledTimes(1);
  });
});

describe('MapEditor trays', () => {
  afterEach(() => {
    useInterfaceStore.setState({ colourTrayEnabled: false, iconTrayEnabled: false });
    Reflect.deleteProperty(window, 'matchMedia');
  });

  it.each([
    ['a desktop docks both trays', false, 2],
    ['a phone keeps the canvas whole', true, 0],
  ])('%s', (_name, phone, docked) => {
    window.matchMedia = vi.fn().mockImplementation((query: string) => ({
      matches: phone,
      media: query,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    }));
    useInterfaceStore.setState({ colourTrayEnabled: true, iconTrayEnabled: true });
    const { view } = mount(vi.fn().mockResolvedValue(true));
    expect(view.container.querySelectorAll('.mm-tray-col')).toHaveLength(docked);
  });
});

describe('MapEditor status bar', () => {
  it('counts the nodes outside folded branches and names the selected node as the selection and the tree change', async () => {
    const { view } = mount(vi.fn().mockResolvedValue(true), {
      initialTree: {
        ...doc,
        root: {
          ...doc.root,
          children: [
            { id: 'n1', text: 'One\nmore', collapsed: true, children: [{ id: 'n2', text: 'Two', children: [] }] },
          ],
        },
      },
    });
    const count = () => view.container.querySelector('.mm-statusbar-count')?.textContent;
    const selected = () => view.container.querySelector('.mm-statusbar-selected')?.textContent;
    expect([count(), selected()]).toEqual(['2 nodes', 'Selected: Root']);
    fireEvent.click(view.container.querySelector('g[data-node="n1"]')!);
    expect(selected()).toBe('Selected: One');
    fireEvent.click(view.container.querySelector('g[data-node="root"]')!, { ctrlKey: true });
    expect(count()).toBe('2 nodes · 1 selected');
    // Unfolding the branch shows its node, and the count follows the tree.
    fireEvent.click(view.container.querySelector('g[data-node="n1"]')!);
    key(' ');
    await settle();
    expect([count(), selected()]).toEqual(['3 nodes', 'Selected: One']);
  });
});

describe('MapEditor opening', () => {
  it('fits the map into view when the stored view shows no node', () => {
    mockStageRect();
    try {
      const far = { ...doc, view_state: { ...doc.view_state, pan_x: -90_000, pan_y: 40_000 } };
      const { view } = mount(vi.fn(), { initialTree: far });
      const transform = view.container.querySelector('.mm-viewport')!.getAttribute('transform')!;
      const [x, y] = /translate\(([-\d.]+) ([-\d.]+)\)/.exec(transform)!.slice(1).map(Number);
      expect(Math.abs(x!)).toBeLessThan(800);
      expect(Math.abs(y!)).toBeLessThan(600);

      // A stored view that shows the map is kept as it is.
      const near = mount(vi.fn(), { initialTree: doc });
      expect(near.view.container.querySelectorAll('.mm-viewport')[0]!.getAttribute('transform')).toContain(
        'translate(100 100)',
      );
    } finally {
      vi.restoreAllMocks();
    }
  });
});

describe('MapEditor pictures', () => {
  it('draws pictures at new picture sizes at once, without waiting for an edit', () => {
    const pictured = {
      ...doc,
      root: {
        ...doc.root,
        children: [
          {
            id: 'n1',
            text: 'One',
            image: { thumb: 'data:image/png;base64,AA==', w: 200, h: 100, size: 'M' as const },
            children: [],
          },
        ],
      },
    };
    let session: MapEditorSession | null = null;
    const { view } = mount(vi.fn(), { initialTree: pictured, onSession: (s) => (session = s) });
    const drawnWidth = () =>
      view.container.querySelector('g[data-node="n1"] image.mm-node-image')?.getAttribute('width');
    expect(drawnWidth()).toBe('128');
    act(() => session!.setImageSizes({ S: 64, M: 240, L: 256 }));
    expect(drawnWidth()).toBe('240');
  });
});

describe('MapEditor manual save', () => {
  it('writes no new version when nothing changed since the stored one, and says so', async () => {
    const onSave = vi.fn().mockResolvedValue(true);
    const { view } = mount(onSave);
    key('s', { ctrlKey: true });
    await settle();
    expect(onSave).not.toHaveBeenCalled();
    expect(view.container.querySelector('.mm-save-status')!.textContent).toBe('All changes saved');

    // After an edit and its save, saving again is again nothing to store.
    await rename(view.container, 'Changed');
    key('s', { ctrlKey: true });
    await settle();
    key('s', { ctrlKey: true });
    await settle();
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it('writes no version whose map is the one stored: a node added and dropped unnamed, edits taken back', async () => {
    const onSave = vi.fn().mockResolvedValue(true);
    const { view, pending } = mount(onSave);
    const wait = (ms: number) =>
      act(async () => {
        await vi.advanceTimersByTimeAsync(ms);
      });
    const saved = () => onSave.mock.calls.map((c) => texts((c[0] as MapDocument).root));
    // The autosave falls due while the new node's field is open: it stores the map without that node.
    key('Tab');
    await settle();
    await wait(2000);
    expect(document.querySelector('textarea.mm-edit-textarea')).not.toBeNull();
    expect(saved()).toEqual([['One']]);
    // Escape takes the node away: the map is the stored one again.
    key('Escape');
    await wait(5000);
    // Renamed and named back before the save falls due.
    await rename(view.container, 'Changed');
    await rename(view.container, 'One');
    await wait(5000);
    expect(saved()).toEqual([['One']]);
    expect(pending.at(-1)).toBe(false);

    // A real change is stored, and so is taking it back by undo.
    await rename(view.container, 'Changed');
    await wait(1000);
    key('z', { ctrlKey: true });
    await wait(1000);
    expect(saved()).toEqual([['One'], ['Changed'], ['One']]);
    // Ctrl+S over an edit taken back says there is nothing to store.
    await rename(view.container, 'Again');
    await rename(view.container, 'One');
    key('s', { ctrlKey: true });
    await settle();
    expect(saved()).toHaveLength(3);
    expect(view.container.querySelector('.mm-save-status')!.textContent).toBe('All changes saved');
    expect(pending.at(-1)).toBe(false);
  });

  it('stores an older version loaded for restoring', async () => {
    const onSave = vi.fn().mockResolvedValue(true);
    mount(onSave, { save: { initialIsStored: false } });
    key('s', { ctrlKey: true });
    await settle();
    expect(onSave).toHaveBeenCalledTimes(1);
  });
});
