// Texts the canvas shows to the user.

export const CANNOT_CUT_ROOT = 'The central node cannot be cut';

/** "Copied "Plan"" for one branch, "Cut 3 branches" for several. */
export function clipboardToast(cut: boolean, texts: readonly string[]): string {
  const verb = cut ? 'Cut' : 'Copied';
  if (texts.length === 1) return `${verb} "${[...(texts[0] ?? '')].slice(0, 40).join('')}"`;
  return `${verb} ${texts.length} branches`;
}

export const NOTE_CARD_FALLBACK_TITLE = 'Note';
