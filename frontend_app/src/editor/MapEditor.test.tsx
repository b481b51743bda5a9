import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forceTextWidthFallback, type MapDocument } from '../map';
import { useThemeStore } from '../shell';
import { MapEditor, type MapEditorProps } from './MapEditor';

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

function mount(onSave: MapEditorProps['onSave'], extra: Partial<MapEditorProps> = {}) {
  const pending: boolean[] = [];
  const props: MapEditorProps = {
    vaultId: 'v1',
    initialTree: doc,
    externalNodeAttachments: {},
    title: 'Plan',
    onTitleChange: () => {},
    onSave,
    saving: false,
    saveMsg: null,
    error: null,
    titleChanged: false,
    versionLabel: 'v1',
    versionTooltip: '',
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
    const { view, saveButton } = mount(onSave, { autosaveBlocked: true });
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
    const { view } = mount(onSave, { initialTree: onN1, onNodeFileDrop });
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
    const first = mount(onSave, { initialTree: onN1, onNodeFileDrop });
    picked(first.view.container, [new File(['x'], 'a.txt')]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(first.view.container.textContent).toContain('Attachment upload failed');
    first.view.unmount();

    const onRoot = mount(onSave, { onNodeFileDrop });
    picked(onRoot.view.container, [new File(['x'], 'a.txt')]);
    expect(onNodeFileDrop).toHaveBeenCalledTimes(1);
  });
});
