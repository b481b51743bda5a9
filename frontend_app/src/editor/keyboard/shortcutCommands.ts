import type { KeyboardLayout } from '../../shell';

export type ShortcutGroup = 'Nodes' | 'Format' | 'View' | 'Edit' | 'Find' | 'File';
export type KeyScheme = KeyboardLayout;

/** One entry of the editor's command vocabulary, with the keys shown for it in each scheme. */
export interface ShortcutCommand {
  id: string;
  label: string;
  group: ShortcutGroup;
  freemind: readonly string[];
  mac: readonly string[];
}

export const SHORTCUT_GROUPS: readonly ShortcutGroup[] = ['Nodes', 'Format', 'View', 'Edit', 'Find', 'File'];

const c = (
  id: string,
  label: string,
  group: ShortcutGroup,
  freemind: readonly string[],
  mac: readonly string[],
): ShortcutCommand => Object.freeze({ id, label, group, freemind: Object.freeze([...freemind]), mac: Object.freeze([...mac]) });

/** The table the shortcuts panel and the overflow menu show, in panel order. */
export const shortcutCommands: readonly ShortcutCommand[] = Object.freeze([
  c('node.addChild', 'Add child', 'Nodes', ['Tab', 'Insert'], ['Tab']),
  c('node.addLeftChild', 'Add left child (root)', 'Nodes', ['Shift+Tab'], ['Shift+Tab']),
  c('node.addSibling', 'Add sibling', 'Nodes', ['Enter'], ['Enter']),
  c('node.delete', 'Delete node', 'Nodes', ['Delete', 'Backspace'], ['Delete', 'Backspace']),
  c('node.rename', 'Rename', 'Nodes', ['F2'], ['Mod+Enter']),
  c('node.notesToggle', 'Notes', 'Nodes', ['F3'], ['Mod+Shift+KeyK']),
  c('node.notesOpen', 'Edit notes', 'Nodes', ['Mod+E'], ['Mod+E']),
  c('node.addImage', 'Add image', 'Nodes', ['Alt+KeyK'], ['Alt+KeyK']),
  c('node.attachFile', 'Attach encrypted file', 'Nodes', ['F6'], ['Mod+O']),
  c('node.linkVault', 'Link to a vault', 'Nodes', ['Mod+K'], ['Mod+K']),
  c('node.fold', 'Fold / Unfold', 'Nodes', ['Space'], ['Space']),
  c('node.resetPosition', 'Reset position', 'Nodes', ['R'], ['R']),
  c('node.resetAllPositions', 'Reset all positions', 'Nodes', ['Mod+Shift+R'], ['Mod+Shift+R']),
  c('node.autoAlign', 'Auto-align subtree', 'Nodes', ['A'], ['A']),
  c('node.colour', 'Colour picker', 'Format', ['F4'], ['B']),
  c('node.icons', 'Icons', 'Format', ['I'], ['I']),
  c('node.checkbox', 'Checkbox', 'Format', ['C'], ['C']),
  c('node.progress', 'Progress', 'Format', ['P'], ['P']),
  c('node.dates', 'Dates', 'Format', ['D'], ['D']),
  c('node.url', 'URL', 'Format', ['U'], ['U']),
  c('node.labels', 'Labels', 'Format', ['T'], ['T']),
  c('view.root', 'Go to root', 'View', ['Home'], ['H']),
  c('view.focusMode', 'Focus mode', 'View', ['F5', 'F'], ['Mod+Shift+F']),
  c('view.zoomIn', 'Zoom in', 'View', ['Plus', 'Alt+ArrowDown'], ['Mod+Plus']),
  c('view.zoomOut', 'Zoom out', 'View', ['-', 'Alt+ArrowUp'], ['Mod+-']),
  c('view.zoomFit', 'Fit to window', 'View', ['Mod+0'], ['Mod+Shift+*']),
  c('view.colourTray', 'Toggle colour tray', 'View', ['Mod+Shift+1'], ['Mod+Shift+1']),
  c('view.iconTray', 'Toggle icon tray', 'View', ['Mod+Shift+2'], ['Mod+Shift+2']),
  c('edit.undo', 'Undo', 'Edit', ['F9', 'Mod+Z'], ['Mod+Z']),
  c('edit.redo', 'Redo', 'Edit', ['F10', 'Mod+Y', 'Mod+Shift+Z'], ['Mod+Shift+Z']),
  c('edit.copy', 'Copy branch', 'Edit', ['Mod+C'], ['Mod+C']),
  c('edit.cut', 'Cut branch', 'Edit', ['Mod+X'], ['Mod+X']),
  c('edit.paste', 'Paste as child', 'Edit', ['Mod+V'], ['Mod+V']),
  c('find.search', 'Search', 'Find', ['Mod+F'], ['Mod+F']),
  c('find.shortcuts', 'Shortcuts', 'Find', ['F1'], ['Mod+/']),
  c('file.save', 'Save', 'File', ['Mod+S'], ['Mod+S']),
  c('vault.files', 'Vault files', 'File', ['F7'], ['Mod+Shift+O']),
  c('vault.shares', 'Share exports', 'File', ['F8'], ['Mod+Shift+S']),
  c('vault.history', 'Version history', 'File', ['Mod+Shift+H'], ['Mod+Shift+H']),
  c('vault.publish', 'Publish', 'File', ['Shift+F8'], ['Mod+Shift+P']),
  c('nav.back', 'Back to lobby', 'File', ['Alt+ArrowLeft'], ['Mod+[']),
]);

const byId = new Map(shortcutCommands.map((command) => [command.id, command]));

export function findShortcutCommand(id: string): ShortcutCommand | undefined {
  return byId.get(id);
}

/** The key combinations shown for a command in a scheme; none for an unknown id. */
export function shortcutKeys(id: string, scheme: KeyScheme): readonly string[] {
  const command = byId.get(id);
  if (!command) return [];
  return scheme === 'mac' ? command.mac : command.freemind;
}
