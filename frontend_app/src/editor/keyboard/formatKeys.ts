import { isMacPlatform, type KeyboardLayout } from '../../shell';
import { findEditorAction } from '../actions';

export type KeyScheme = KeyboardLayout;

/** The key combinations shown for an action in a scheme; none for an unknown id. */
export function shortcutKeys(id: string, scheme: KeyScheme): readonly string[] {
  const action = findEditorAction(id);
  if (!action) return [];
  return scheme === 'mac' ? action.mac : action.freemind;
}

const ARROWS: Record<string, string> = {
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
};

/** One key name as shown: "KeyK" as K, "Plus" as +, arrows as arrows, the rest as it stands. */
export function formatKey(name: string): string {
  if (/^Key[A-Z]$/.test(name)) return name.slice(3);
  if (name === 'Plus') return '+';
  return ARROWS[name] ?? name;
}

const MAC_MODIFIERS: Record<string, string> = { Mod: '⌘', Shift: '⇧', Alt: '⌥' };
const PC_MODIFIERS: Record<string, string> = { Mod: 'Ctrl', Shift: 'Shift', Alt: 'Alt' };

/** Splits "Mod+Shift+KeyK" into its modifiers and key; a trailing "+" key never occurs ("Plus" does). */
export function splitCombo(combo: string): { modifiers: string[]; key: string } {
  const pieces = combo.split('+');
  const key = pieces.pop() ?? '';
  return { modifiers: pieces, key };
}

/**
 * A key combination as shown. The platform, not the key scheme, decides the
 * modifier names: symbols run together on a Mac, names joined by "+" elsewhere.
 */
export function formatKeyCombo(combo: string, mac: boolean = isMacPlatform): string {
  const { modifiers, key } = splitCombo(combo);
  const names = mac ? MAC_MODIFIERS : PC_MODIFIERS;
  const pieces = [...modifiers.map((m) => names[m] ?? m), formatKey(key)];
  return pieces.join(mac ? '' : '+');
}

/** Every key of a command in a scheme, formatted and joined; empty for an unknown id. */
export function shortcutLabel(id: string, scheme: KeyScheme, separator = ' / ', mac: boolean = isMacPlatform): string {
  return shortcutKeys(id, scheme)
    .map((combo) => formatKeyCombo(combo, mac))
    .join(separator);
}
