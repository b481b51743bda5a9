// Keys typed between adding a node and its text field taking the focus.
// Starting the edit and focusing the field each wait a moment (the canvas's
// timings), and a quick typist is faster: those keys are held here and, once
// the field has the focus, typed into it in order. Whatever follows a key
// that ends the edit goes back to the editor's key handling.

export interface TypedKey {
  key: string;
  code: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export interface TypedOutcome {
  text: string;
  /** How the keys ended the edit, if they did. */
  end: 'commit' | 'cancel' | null;
  /** The keys after the one that ended the edit, for the editor's key handling. */
  rest: TypedKey[];
}

/** Keys worth holding: text and the keys the field answers. Modifier combinations stay commands. */
export function holdsKey(k: TypedKey): boolean {
  if (k.ctrlKey || k.metaKey) return false;
  return k.key.length === 1 || k.key === 'Enter' || k.key === 'Backspace' || k.key === 'Escape' || k.key === 'Tab';
}

/** Types held keys into a field holding `text`, the way the field itself takes them. */
export function typeIntoField(text: string, keys: readonly TypedKey[]): TypedOutcome {
  let typed = text;
  for (let i = 0; i < keys.length; i += 1) {
    const k = keys[i] as TypedKey;
    if (k.key === 'Enter' && k.shiftKey) typed += '\n';
    else if (k.key === 'Enter' || k.key === 'Tab') return { text: typed, end: 'commit', rest: keys.slice(i + 1) };
    else if (k.key === 'Escape') return { text: typed, end: 'cancel', rest: keys.slice(i + 1) };
    else if (k.key === 'Backspace') typed = [...typed].slice(0, -1).join('');
    else if (k.key.length === 1) typed += k.key;
  }
  return { text: typed, end: null, rest: [] };
}

/** The queue itself: holding from the add until the field is focused. */
export class TypeAhead {
  private queue: TypedKey[] = [];
  holding = false;

  hold(): void {
    this.holding = true;
  }

  /** Takes a key while holding; false leaves it to the usual handling. */
  take(k: TypedKey): boolean {
    if (!this.holding || !holdsKey(k)) return false;
    this.queue.push({
      key: k.key,
      code: k.code,
      shiftKey: k.shiftKey,
      altKey: k.altKey,
      ctrlKey: k.ctrlKey,
      metaKey: k.metaKey,
    });
    return true;
  }

  /** Stops holding and hands over what was held. */
  release(): TypedKey[] {
    const keys = this.queue;
    this.queue = [];
    this.holding = false;
    return keys;
  }
}
