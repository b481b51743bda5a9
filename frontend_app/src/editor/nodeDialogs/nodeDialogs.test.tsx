import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { findNode, forceTextWidthFallback, type MapDocument, type MapEditorSession } from '../../map';
import { MapEditor, type MapEditorProps } from '../MapEditor';

const doc: MapDocument = {
  version: 'tree',
  root: {
    id: 'root',
    text: 'Root',
    children: [
      { id: 'n1', text: 'One', children: [] },
      { id: 'n2', text: 'Two', icons: ['Star'], children: [] },
    ],
  },
  view_state: { pan_x: 100, pan_y: 100, zoom: 1, focus_mode: false, focus_anchor_id: null, selected_node_id: 'n1' },
  image_sizes: { S: 64, M: 128, L: 256 },
};

beforeEach(() => {
  vi.useFakeTimers();
  forceTextWidthFallback(true);
});
afterEach(() => {
  vi.useRealTimers();
  forceTextWidthFallback(false);
});

function mount(extra: Partial<MapEditorProps> = {}) {
  let session: MapEditorSession | null = null;
  render(
    <MapEditor
      vaultId="v1"
      initialTree={doc}
      externalNodeAttachments={{}}
      title={{ text: 'Plan', onChange: () => {}, changed: false }}
      save={{ onSave: async () => true, saving: false, message: null, error: null }}
      version={{ label: 'v1', tooltip: '' }}
      onSession={(s) => {
        session = s;
      }}
      {...extra}
    />,
  );
  const node = (id: string) => findNode(session!.tree, id)?.node;
  return { session: () => session!, node };
}

const key = (k: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(window, { key: k, ...init });
const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe('pickers and node dialogs in the editor', () => {
  it('colours the multi-selection from the picker in one undo step and closes it; an icon toggles per node', async () => {
    const { session, node } = mount();
    act(() => session().select('n1', new Set(['n2'])));
    key('F4');
    fireEvent.click(screen.getByRole('button', { name: 'Blue #2563eb' }));
    expect([node('n1')?.color, node('n2')?.color]).toEqual(['#2563eb', '#2563eb']);
    expect(screen.queryByRole('dialog', { name: 'Color picker' })).toBeNull();

    key('i');
    fireEvent.click(screen.getByRole('button', { name: 'Star' }));
    expect([node('n1')?.icons, node('n2')?.icons]).toEqual([['Star'], []]);
    expect(screen.getByRole('dialog', { name: 'Icon picker' })).toBeTruthy();

    act(() => void session().undo());
    act(() => void session().undo());
    expect([node('n1')?.color ?? null, node('n2')?.color ?? null]).toEqual([null, null]);
  });

  it('keeps the web-link fields over a close, refuses a script link and adds a link as typed', async () => {
    const { node } = mount();
    key('u');
    const url = screen.getByPlaceholderText('https://…');
    fireEvent.change(url, { target: { value: 'javascript:alert(1)' } });
    expect(screen.getByRole('alert').textContent).toBe('Links starting with "javascript:" cannot be added');
    expect((screen.getByRole('button', { name: 'Add URL' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(url, { target: { value: ' example.com/a ' } });
    fireEvent.keyDown(url, { key: 'Enter' });
    expect(node('n1')?.urls).toEqual([]);
    fireEvent.keyDown(url, { key: 'Escape' });
    key('u');
    const again = screen.getByPlaceholderText('https://…') as HTMLInputElement;
    expect(again.value.trim()).toBe('example.com/a');
    fireEvent.keyDown(screen.getByPlaceholderText('Display text'), { key: 'Enter' });
    expect(node('n1')?.urls).toEqual([{ url: 'example.com/a', label: '' }]);
    expect(screen.queryByRole('dialog', { name: 'Add URL' })).toBeNull();
  });

  it('saves empty date fields as null and clears dates without reading the fields', async () => {
    const { node, session } = mount();
    key('d');
    await tick(60);
    fireEvent.change(screen.getByLabelText('Start date'), { target: { value: '2026-12-20T09:30' } });
    fireEvent.click(
      within(screen.getByRole('dialog', { name: 'Date Planning' })).getByRole('button', { name: 'Save' }),
    );
    expect([node('n1')?.startDate, node('n1')?.endDate]).toEqual(['2026-12-20T09:30', null]);
    key('d');
    fireEvent.change(screen.getByLabelText('Start date'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Clear dates' }));
    expect([node('n1')?.startDate, node('n1')?.endDate]).toEqual([null, null]);
    expect(session().history.canUndo()).toBe(true);
  });

  it('links the one vault a query leaves with Enter, and says when there is nothing to link', async () => {
    const request = vi.fn();
    const vaults = [
      { id: 'v1', title: 'Plan' },
      { id: 'v2', title: 'Garden' },
      { id: 'v3', title: 'Budget' },
    ];
    const { node } = mount({ vaultLinks: { linkableVaults: vaults, onRequestLinkableVaults: request } });
    key('k', { ctrlKey: true });
    expect(request).toHaveBeenCalledTimes(1);
    const search = screen.getByPlaceholderText('Search vaults…');
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(screen.getByText('No vaults match that search.')).toBeTruthy();
    fireEvent.change(search, { target: { value: 'gar' } });
    fireEvent.keyDown(search, { key: 'Enter' });
    expect(node('n1')?.link).toEqual({ type: 'vault', id: 'v2', label: 'Garden' });
  });
});
