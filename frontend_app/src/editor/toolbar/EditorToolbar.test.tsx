import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useInterfaceStore, type DensityPreset } from '../../shell';
import { stepSearch } from '../canvas/search';
import { clearToast, useToastStore, type EditorActionHandlers, type EditorKeyActionType } from '../keyboard';
import { EditorToolbar, type EditorToolbarProps, type ToolbarState } from './EditorToolbar';
import { SearchBar } from './SearchBar';

const STATE: ToolbarState = {
  canUndo: true,
  canRedo: true,
  canPaste: true,
  rootSelected: false,
  multiSelection: false,
  focusMode: false,
  selectedColor: null,
  fileCount: 0,
  fileNames: [],
  vaultLinkLabel: null,
  labelsOpen: false,
  webLinksOpen: false,
  vaultLinksOffered: true,
  vaultDialogOffered: true,
  attachmentsAvailable: true,
  published: false,
  publishBusy: false,
  republishOffered: true,
};

const ALL_ACTIONS: EditorKeyActionType[] = [
  'undo',
  'redo',
  'copyBranches',
  'paste',
  'addChild',
  'addSibling',
  'deleteNode',
  'deleteSelection',
  'cycleCheckbox',
  'cycleProgress',
  'toggleColourPicker',
  'toggleIconPicker',
  'openNotes',
  'toggleDates',
  'toggleLabels',
  'openVaultLink',
  'toggleWebLinks',
  'zoom',
  'fitView',
  'autoAlign',
  'toggleFocusMode',
  'openSearch',
  'toggleShortcuts',
  'chooseImage',
  'chooseAttachments',
  'openVaultFiles',
  'republish',
  'showHistory',
];

function handlersFor(types: EditorKeyActionType[], calls: string[] = []): EditorActionHandlers {
  return Object.fromEntries(types.map((t) => [t, (a: { type: string }) => calls.push(JSON.stringify(a))]));
}

function setDensity(preset: DensityPreset, overrides: Partial<{ toolbarLabelsOverride: boolean | null }> = {}) {
  useInterfaceStore.setState({
    densityPreset: preset,
    toolbarLabelsOverride: null,
    buttonShortcutsOverride: null,
    ...overrides,
  });
}

function renderToolbar(props: Partial<EditorToolbarProps> = {}) {
  const full: EditorToolbarProps = {
    title: 'Plans',
    onTitleChange: () => {},
    versionLabel: 'v3',
    onBack: () => {},
    save: { saving: false, error: null, dirty: false, saveMsg: null, onSave: () => {} },
    state: STATE,
    handlers: handlersFor(ALL_ACTIONS),
    scheme: 'freemind',
    mac: false,
    exporting: { formats: [{ label: 'Markdown' }], onExportFormat: () => null, onExportPng: () => {} },
    exportMenuOpen: false,
    onExportMenuOpenChange: () => {},
    onOpenSettings: () => {},
    ...props,
  };
  return render(
    <div className="mm-root">
      <EditorToolbar {...full} />
    </div>,
  );
}

const buttonLabels = () =>
  [...document.querySelectorAll<HTMLElement>('.mm-toolbar-right button[data-label]')].map((b) => b.dataset.label);

afterEach(() => {
  setDensity('standard');
  clearToast();
});

describe('EditorToolbar densities', () => {
  it('lean: only the essential buttons, More and the settings button', () => {
    setDensity('lean');
    renderToolbar();
    expect(buttonLabels()).toEqual([
      'Undo',
      'Redo',
      'Child',
      'Sibling',
      'Delete',
      'Notes',
      'Search',
      'More',
      'Settings',
    ]);
    expect(document.querySelector('.mm-tb-group-label')).toBeNull();
  });

  it('standard: every group, the settings group last, no group labels', () => {
    renderToolbar();
    const groups = screen.getAllByRole('group').map((g) => g.getAttribute('aria-label'));
    expect(groups).toEqual([
      'Edit',
      'Node',
      'Format',
      'Content',
      'Links',
      'View',
      'Files',
      'Vault',
      'Export',
      'Settings',
    ]);
    expect(buttonLabels().slice(-2)).toEqual(['Theme', 'Settings']);
    expect(document.querySelector('.mm-tb-group-label')).toBeNull();
    expect(document.querySelector('.mm-ribbon-tab')).toBeNull();
  });

  it('large: the ribbon chooses the groups, starting on Home each time', () => {
    setDensity('large');
    const { unmount } = renderToolbar();
    const groupNames = () => screen.getAllByRole('group').map((g) => g.getAttribute('aria-label'));
    expect(groupNames()).toEqual(['Edit', 'Node', 'Format']);
    fireEvent.click(screen.getByRole('tab', { name: 'View' }));
    expect(groupNames()).toEqual(['View']);
    fireEvent.click(screen.getByRole('tab', { name: 'Export' }));
    expect(groupNames()).toEqual(['Vault', 'Export']);
    expect([...document.querySelectorAll('.mm-tb-group-label')].map((l) => l.textContent)).toEqual(['Vault', 'Export']);
    // Theme and settings end the navigation section instead.
    expect(document.querySelector('.mm-toolbar-nav [data-label="Theme"]')).not.toBeNull();
    unmount();
    renderToolbar();
    expect(screen.getByRole('tab', { name: 'Home' }).getAttribute('aria-selected')).toBe('true');
  });

  it('labels overridden on in standard: labels under icons, group labels still hidden, hints only on Copy, Cut, Paste when asked', () => {
    setDensity('standard', { toolbarLabelsOverride: true });
    const { unmount } = renderToolbar();
    expect(screen.getByRole('button', { name: 'Undo' }).querySelector('.mm-tb-label')?.textContent).toBe('Undo');
    expect(document.querySelector('.mm-tb-group-label')).toBeNull();
    expect(document.querySelector('.mm-tb-hint')).toBeNull();
    unmount();
    setDensity('large');
    renderToolbar();
    expect([...document.querySelectorAll('.mm-tb-hint')].map((h) => h.textContent)).toEqual([
      'Ctrl+C',
      'Ctrl+X',
      'Ctrl+V',
    ]);
  });

  it('leaves out buttons whose operation the editor does not offer', () => {
    renderToolbar({
      handlers: handlersFor(['undo', 'redo', 'addChild', 'openSearch', 'showHistory', 'openVaultFiles']),
      exporting: undefined,
      state: { ...STATE, vaultDialogOffered: false },
    });
    // The history stands without the vault dialog; the dialog's buttons do not.
    expect(buttonLabels()).toEqual(['Undo', 'Redo', 'Child', 'Search', 'History', 'Theme', 'Settings']);
  });
});

describe('EditorToolbar buttons', () => {
  it('disables what cannot act: Cut and Delete on the root alone, Sibling on the root, Attach on the root, Paste before a copy', () => {
    renderToolbar({ state: { ...STATE, rootSelected: true, canPaste: false, canUndo: false } });
    const disabled = [...document.querySelectorAll<HTMLButtonElement>('.mm-toolbar-right button:disabled')].map(
      (b) => b.dataset.label,
    );
    expect(disabled).toEqual(['Undo', 'Cut', 'Paste', 'Sibling', 'Delete', 'Attach']);
  });

  it('runs the selection variant of Delete with a multi-selection and names Align by the selection', () => {
    const calls: string[] = [];
    renderToolbar({
      handlers: handlersFor(ALL_ACTIONS, calls),
      state: { ...STATE, rootSelected: true, multiSelection: true },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(calls).toEqual(['{"type":"deleteSelection"}']);
    expect(screen.getByRole('button', { name: 'Align' }).title).toBe('Auto-align all nodes (A)');
  });

  it('Notes tells the node’s files; Link tells its vault link; Publish tells its state', () => {
    renderToolbar({
      state: {
        ...STATE,
        fileCount: 4,
        fileNames: ['a.pdf', 'b.png', 'c.txt', 'd.md'],
        vaultLinkLabel: 'Work',
        published: true,
      },
    });
    const notes = screen.getByRole('button', { name: 'Notes' });
    expect(notes.title).toBe('Notes (F3) · 4 files: a.pdf, b.png, c.txt');
    expect(notes.querySelector('.mm-tb-badge')?.textContent).toBe('4');
    expect(screen.getByRole('button', { name: 'Link' }).title).toBe('Linked to Work (Ctrl+K)');
    expect(screen.getByRole('button', { name: 'Publish' }).title).toBe('Republish — update the public copy (⇧F8)');
  });

  it('a mouse press on a button leaves the focus where it was', () => {
    renderToolbar();
    const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    screen.getByRole('button', { name: 'Child' }).dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
  });
});

describe('save button and title', () => {
  it.each([
    ['nothing unsaved', { dirty: false }, true, 'All changes saved', []],
    ['an edit', { dirty: true }, false, 'Unsaved changes — click to save (Ctrl+S)', ['mm-save-btn--dirty']],
    ['a failed save with nothing new', { error: 'Save failed' }, false, 'Save failed', ['mm-save-btn--err']],
    [
      'unreadable content, not yet edited',
      { error: 'cannot read as a map', retryable: false },
      true,
      'cannot read as a map',
      ['mm-save-btn--err'],
    ],
    ['saving', { saving: true, dirty: true }, true, 'Saving…', ['mm-save-btn--saving', 'mm-save-btn--dirty']],
    ['just saved', { saveMsg: 'Saved' }, true, 'All changes saved', ['mm-save-btn--ok']],
  ] as const)('%s', (_name, status, disabled, title, classes) => {
    renderToolbar({ save: { saving: false, error: null, dirty: false, saveMsg: null, onSave: () => {}, ...status } });
    const save = document.querySelector<HTMLButtonElement>('.mm-save-btn')!;
    expect(save.disabled).toBe(disabled);
    expect(save.title).toBe(title);
    expect([...save.classList].filter((c) => c.startsWith('mm-save-btn--'))).toEqual(classes);
  });

  it('a changed title shows Rename but leaves the save button disabled', () => {
    const rename = vi.fn();
    renderToolbar({ titleChanged: true, onRenameTitle: rename });
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    expect(rename).toHaveBeenCalledOnce();
    expect(document.querySelector<HTMLButtonElement>('.mm-save-btn')!.disabled).toBe(true);
  });
});

describe('menus', () => {
  function WithExportMenu({ historyOpen = false, onExportFormat = () => null as string | null }) {
    const [open, setOpen] = useState(true);
    return (
      <div className="mm-root">
        <EditorToolbar
          title=""
          onTitleChange={() => {}}
          save={{ saving: false, error: null, dirty: false, saveMsg: null, onSave: () => {} }}
          state={STATE}
          handlers={handlersFor(ALL_ACTIONS)}
          scheme="freemind"
          mac={false}
          exporting={{ formats: [{ label: 'Markdown' }], onExportFormat, onExportPng: () => {} }}
          exportMenuOpen={open}
          onExportMenuOpenChange={setOpen}
          historyOpen={historyOpen}
        />
      </div>
    );
  }

  it('choosing PNG closes the export menu; opening the history closes it too', () => {
    const { rerender } = render(<WithExportMenu />);
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['Markdown', 'PNG image']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'PNG image' }));
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Export' }));
    expect(screen.getByRole('menu')).toBeTruthy();
    rerender(<WithExportMenu historyOpen />);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('a saved export toasts its path for 4 s; a failed one names the format', async () => {
    const { unmount } = render(<WithExportMenu onExportFormat={() => '/home/me/Plans.md'} />);
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Markdown' })));
    expect(useToastStore.getState().text).toBe('Saved — /home/me/Plans.md');
    unmount();
    render(
      <WithExportMenu
        onExportFormat={() => {
          throw new Error('disk full');
        }}
      />,
    );
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Markdown' })));
    expect(useToastStore.getState().text).toBe('Markdown export failed');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('the overflow menu lists its entries with the scheme’s keys and closes on a choice', () => {
    setDensity('lean');
    const calls: string[] = [];
    renderToolbar({ handlers: handlersFor(ALL_ACTIONS, calls), scheme: 'mac' });
    fireEvent.click(screen.getByRole('button', { name: 'More' }));
    const items = screen.getAllByRole('menuitem');
    expect(items.map((i) => i.firstChild?.textContent)).toEqual([
      'Checkbox',
      'Progress',
      'Colour',
      'Icons',
      'Dates',
      'Tags',
      'Zoom in',
      'Zoom out',
      'Fit view',
      'Auto-align',
      'Focus mode',
      'Shortcuts',
      'URL',
      'Image',
      'Attach file',
      'Link to vault',
    ]);
    expect(within(items[2]!).getByText('B')).toBeTruthy();
    expect(within(items[8]!).getByText('Ctrl+Shift+*')).toBeTruthy();
    fireEvent.click(items[6]!);
    expect(calls).toEqual(['{"type":"zoom","delta":0.15}']);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('SearchBar', () => {
  function Harness({ onClose = () => {} }) {
    const [search, setSearch] = useState({ query: 'plan', matches: ['a', 'b', 'c'], index: 0 });
    return (
      <SearchBar
        query={search.query}
        onQueryChange={(query) => setSearch((s) => ({ ...s, query }))}
        matchCount={search.matches.length}
        matchIndex={search.index}
        onNext={() => setSearch((s) => stepSearch(s, 1))}
        onPrevious={() => setSearch((s) => stepSearch(s, -1))}
        onClose={onClose}
      />
    );
  }

  it('counts 1/3, Enter goes to 2/3, Shift+Enter wraps back to 3/3 from 1/3', () => {
    render(<Harness />);
    const field = screen.getByPlaceholderText('Search nodes…');
    expect(screen.getByText('1/3')).toBeTruthy();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByText('2/3')).toBeTruthy();
    fireEvent.keyDown(field, { key: 'Enter', shiftKey: true });
    fireEvent.keyDown(field, { key: 'Enter', shiftKey: true });
    expect(screen.getByText('3/3')).toBeTruthy();
  });

  it('keeps every key in its field; Escape closes', () => {
    const onClose = vi.fn();
    const outside = vi.fn();
    window.addEventListener('keydown', outside);
    render(<Harness onClose={onClose} />);
    const field = screen.getByPlaceholderText('Search nodes…');
    fireEvent.keyDown(field, { key: 'c' });
    fireEvent.keyDown(field, { key: 'Escape' });
    window.removeEventListener('keydown', outside);
    expect(outside).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledOnce();
  });
});
