// Texts of the node context menu that belong to no editor action (the
// action entries take their labels from the action table).

export const MENU_LOCAL_TEXT = {
  fallbackTitle: 'Node',
  removeVaultLink: 'Remove Vault Link',
  pictureSize: 'Picture size',
  pictureSizesMore: '…',
  pictureSizesTip: 'Pixel size of Small, Medium and Large in this map',
  removeImage: 'Remove Image',
  removeCheckbox: 'Remove Checkbox',
  progress: 'Progress',
  noProgress: '✕',
  moveUp: 'Move Up',
  moveDown: 'Move Down',
  duplicate: 'Duplicate',
  menuLabel: 'Node menu',
} as const;

/** The header: the node's first 30 characters, cut with an ellipsis. */
export function menuTitle(text: string | undefined): string {
  const trimmed = (text ?? '').trim();
  if (trimmed === '') return MENU_LOCAL_TEXT.fallbackTitle;
  return trimmed.length > 30 ? `${trimmed.slice(0, 30)}…` : trimmed;
}
