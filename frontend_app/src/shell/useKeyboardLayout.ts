import { isMacPlatform } from './platform';
import { useInterfaceStore, type KeyboardLayout } from './stores/interfaceStore';

/** The chosen key scheme, else the platform's own. */
export function resolveKeyboardLayout(stored: KeyboardLayout | null, mac: boolean = isMacPlatform): KeyboardLayout {
  return stored ?? (mac ? 'mac' : 'freemind');
}

export function useKeyboardLayout(): KeyboardLayout {
  return resolveKeyboardLayout(useInterfaceStore((s) => s.keyboardLayout));
}
