import { fireEvent, render, screen, within } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useInterfaceStore } from '../../shell';
import { clampPanelPosition } from './dragFloatingPanel';
import { ShortcutsPanel } from './ShortcutsPanel';

afterEach(() => {
  useInterfaceStore.setState({ shortcutsPinned: false, shortcutsPos: null });
});

function rowKeys(group: string): Record<string, string> {
  const out: Record<string, string> = {};
  const box = screen.getByRole('group', { name: group });
  for (const row of box.querySelectorAll('.mm-shortcut-row')) {
    out[row.querySelector('.mm-shortcuts-label')!.textContent!] = row.querySelector('.mm-kbd')!.textContent!;
  }
  return out;
}

describe('ShortcutsPanel', () => {
  it('lists the groups in order with the scheme’s keys under the platform’s names', () => {
    const area = createRef<HTMLDivElement>();
    const { unmount } = render(<ShortcutsPanel scheme="mac" areaRef={area} onClose={() => {}} mac={false} />);
    const headings = [...document.querySelectorAll('.mm-shortcuts-group-title')].map((h) => h.textContent);
    expect(headings).toEqual(['Nodes', 'Format', 'View', 'Edit', 'Find', 'File', 'Selection']);
    expect(rowKeys('Nodes').Notes).toBe('Ctrl+Shift+K');
    expect(rowKeys('Selection')['Toggle select']).toBe('Ctrl+Click');
    unmount();

    render(<ShortcutsPanel scheme="freemind" areaRef={area} onClose={() => {}} mac />);
    expect(rowKeys('View')['Focus mode']).toBe('F5 / F');
    expect(rowKeys('Edit').Redo).toBe('F10 / ⌘Y / ⌘⇧Z');
    expect(rowKeys('Selection')['Toggle select']).toBe('⌘+Click');
  });

  it('the switch pins with its hover text following; the close button is the caller’s', () => {
    let closed = 0;
    render(<ShortcutsPanel scheme="freemind" areaRef={createRef()} onClose={() => (closed += 1)} mac={false} />);
    const pin = screen.getByRole('switch');
    expect(pin.closest('label')!.title).toBe('Always on: off — a canvas click closes the card');
    fireEvent.click(pin);
    expect(useInterfaceStore.getState().shortcutsPinned).toBe(true);
    expect(pin.closest('label')!.title).toBe('Always on: the card stays on the canvas and reopens with the editor');
    fireEvent.click(within(screen.getByRole('region')).getByTitle('Close shortcuts'));
    expect(closed).toBe(1);
  });

  it('stands at the stored position', () => {
    useInterfaceStore.setState({ shortcutsPos: { x: 40, y: 90 } });
    render(<ShortcutsPanel scheme="freemind" areaRef={createRef()} onClose={() => {}} />);
    const panel = document.querySelector<HTMLElement>('.mm-shortcuts-panel')!;
    expect([panel.style.left, panel.style.top]).toEqual(['40px', '90px']);
  });
});

describe('clampPanelPosition', () => {
  const panel = { width: 340, height: 400 };
  it.each([
    ['inside', [100, 50], { width: 1200, height: 800 }, { x: 100, y: 50 }],
    ['past the right and bottom edges', [2000, 2000], { width: 1200, height: 800 }, { x: 852, y: 392 }],
    ['past the top-left corner', [-50, -3], { width: 1200, height: 800 }, { x: 8, y: 8 }],
    ['wider and taller than the area', [300, 300], { width: 300, height: 200 }, { x: 8, y: 8 }],
  ] as const)('%s', (_name, [left, top], area, expected) => {
    expect(clampPanelPosition(left, top, panel, area)).toEqual(expected);
  });
});
