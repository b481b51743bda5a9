import { describe, expect, it } from 'vitest';
import { editorActions } from '../actions';
import { formatKey, formatKeyCombo, shortcutKeys, shortcutLabel } from './formatKeys';

describe('key display', () => {
  it.each([
    ['KeyK', 'K'],
    ['Space', 'Space'],
    ['Plus', '+'],
    ['ArrowUp', '↑'],
    ['ArrowDown', '↓'],
    ['ArrowLeft', '←'],
    ['ArrowRight', '→'],
    ['F2', 'F2'],
    ['Keyboard', 'Keyboard'],
    ['-', '-'],
  ])('formatKey(%s) = %s', (name, shown) => {
    expect(formatKey(name)).toBe(shown);
  });

  it.each([
    ['Mod+Shift+KeyK', '⌘⇧K', 'Ctrl+Shift+K'],
    ['Alt+KeyK', '⌥K', 'Alt+K'],
    ['Mod+Plus', '⌘+', 'Ctrl++'],
    ['Mod+-', '⌘-', 'Ctrl+-'],
    ['Shift+Tab', '⇧Tab', 'Shift+Tab'],
    ['Alt+ArrowDown', '⌥↓', 'Alt+↓'],
    ['Mod+Shift+*', '⌘⇧*', 'Ctrl+Shift+*'],
    ['F5', 'F5', 'F5'],
  ])('formatKeyCombo(%s): %s on a Mac, %s elsewhere', (combo, onMac, elsewhere) => {
    expect(formatKeyCombo(combo, true)).toBe(onMac);
    expect(formatKeyCombo(combo, false)).toBe(elsewhere);
  });

  it('joins every key of a command, the platform naming the modifiers whatever the scheme', () => {
    expect(shortcutLabel('view.focusMode', 'freemind', ' / ', false)).toBe('F5 / F');
    expect(shortcutLabel('edit.redo', 'freemind', ' · ', false)).toBe('F10 · Ctrl+Y · Ctrl+Shift+Z');
    // The mac scheme chosen on Linux: the mac column with Ctrl names.
    expect(shortcutLabel('node.notesToggle', 'mac', ' / ', false)).toBe('Ctrl+Shift+K');
    expect(shortcutLabel('node.notesToggle', 'mac', ' / ', true)).toBe('⌘⇧K');
    expect(shortcutLabel('no.such.command', 'mac')).toBe('');
    expect(shortcutKeys('no.such.command', 'freemind')).toEqual([]);
  });

  it('holds 41 commands with unique ids, every one with keys in both schemes', () => {
    expect(editorActions).toHaveLength(41);
    expect(new Set(editorActions.map((c) => c.id)).size).toBe(41);
    for (const c of editorActions) {
      expect(c.freemind.length).toBeGreaterThan(0);
      expect(c.mac.length).toBeGreaterThan(0);
    }
  });
});
