// Key events for the key handler's tests, written the way people name keys.
import type { EditorKeyInput, EditorKeyState, KeyTarget } from '../handleEditorKey';

/** The editor's state with nothing open, a child node selected and every offer on. */
export const KEY_STATE: EditorKeyState = {
  isMac: false,
  blocked: false,
  notesOpen: false,
  editingText: false,
  iconPickerOpen: false,
  colourPickerOpen: false,
  labelsOpen: false,
  rootSelected: false,
  multiSelection: false,
  focusMode: false,
  vaultLinksOffered: true,
  vaultDialogOffered: true,
  published: false,
  republishOffered: true,
  textSelected: false,
};

/**
 * "Ctrl+Shift+Z" → a key event (modifiers Ctrl, Meta, Shift, Alt; the key as
 * its value); `code` is derived for letters and digits unless given after "@".
 */
export function keyEvent(spec: string, target: KeyTarget = 'map'): EditorKeyInput {
  const [combo, explicitCode] = spec.split('@') as [string, string | undefined];
  const pieces =
    combo === '+' ? ['+'] : combo.endsWith('++') ? [...combo.slice(0, -2).split('+'), '+'] : combo.split('+');
  const key = pieces.pop() as string;
  const mods = new Set(pieces);
  const code =
    explicitCode ??
    (/^[a-z]$/i.test(key)
      ? `Key${key.toUpperCase()}`
      : /^[0-9]$/.test(key)
        ? `Digit${key}`
        : key === ' '
          ? 'Space'
          : key);
  return {
    key: key === 'Space' ? ' ' : key,
    code,
    ctrlKey: mods.has('Ctrl'),
    metaKey: mods.has('Meta'),
    shiftKey: mods.has('Shift'),
    altKey: mods.has('Alt'),
    target,
  };
}

/** A Linux key press of one combination as the shortcut table writes it ("Mod+Shift+KeyK", "Plus"). */
export function comboEvent(combo: string): EditorKeyInput {
  const parts = combo.split('+');
  const last = parts.pop() as string;
  const shift = parts.includes('Shift');
  const mods = parts.map((m) => (m === 'Mod' ? 'Ctrl' : m));
  const named: Record<string, string> = { Plus: '+', Space: ' ' };
  let key = named[last] ?? last;
  let code = '';
  if (/^Key[A-Z]$/.test(last)) {
    code = last;
    key = last.slice(3).toLowerCase();
  } else if (/^[A-Z]$/.test(last)) key = shift ? last : last.toLowerCase();
  else if (/^[0-9]$/.test(last)) code = `Digit${last}`;
  const event = keyEvent([...mods, 'x'].join('+'));
  return { ...event, key, code };
}
