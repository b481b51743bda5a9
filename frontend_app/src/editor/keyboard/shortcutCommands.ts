import type { KeyboardLayout } from '../../shell';
import { ACTION_GROUPS, editorActions, findEditorAction, type ActionGroup } from '../actions';

export type ShortcutGroup = ActionGroup;
export type KeyScheme = KeyboardLayout;

/** One entry of the editor's command vocabulary, with the keys shown for it in each scheme. */
export interface ShortcutCommand {
  id: string;
  label: string;
  group: ShortcutGroup;
  freemind: readonly string[];
  mac: readonly string[];
}

export const SHORTCUT_GROUPS: readonly ShortcutGroup[] = ACTION_GROUPS;

/** The table the shortcuts panel and the overflow menu show, in panel order: the editor's actions. */
export const shortcutCommands: readonly ShortcutCommand[] = editorActions;

export function findShortcutCommand(id: string): ShortcutCommand | undefined {
  return findEditorAction(id);
}

/** The key combinations shown for a command in a scheme; none for an unknown id. */
export function shortcutKeys(id: string, scheme: KeyScheme): readonly string[] {
  const command = findEditorAction(id);
  if (!command) return [];
  return scheme === 'mac' ? command.mac : command.freemind;
}
