/** The id of the drawn node an event happened on, if any. */
export function nodeIdOf(target: EventTarget | null): string | null {
  const el = target instanceof Element ? target.closest('g[data-node]') : null;
  return el?.getAttribute('data-node') ?? null;
}

/** Events in a text field (the in-place field above all) are the field's. */
export function inTextField(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('textarea, input, .mm-edit-textarea') !== null;
}
