// Texts of the phone layout that belong to no editor action (the action
// buttons take theirs from the action table).

export const PHONE_LOCAL_TEXT = {
  untitled: 'Untitled',
  lightMode: 'Light mode',
  darkMode: 'Dark mode',
  theme: 'Theme',
  confirm: 'Confirm',
  confirmTip: 'Confirm delete',
  cancel: 'Cancel',
  record: 'Record',
  recordTip: 'Record voice note',
  props: 'Props',
  propsTip: 'Node properties',
  sheetLabel: 'Node properties',
  close: 'Close',
  fallbackTitle: 'Node',
  editText: 'Edit text',
  editTextTip: 'Edit node text',
  colourRow: 'COLOR',
  defaultColour: 'Default',
  defaultColourLabel: 'Default colour',
  colourLabel: (colour: string) => `Colour ${colour}`,
  noProgress: 'No progress',
  pageTabs: 'Property pages',
  pages: ['Content', 'More'] as const,
  editSheetLabel: 'Edit node text',
  editSheetTitle: 'Edit node',
  editPlaceholder: 'Node text…',
  save: 'Save',
} as const;

/** The sheet's header: the node's first line, cut to 32 characters. */
export function sheetTitle(text: string | undefined): string {
  const first = (text ?? '').split('\n')[0]?.trim() ?? '';
  if (first === '') return PHONE_LOCAL_TEXT.fallbackTitle;
  return first.length > 32 ? `${first.slice(0, 32)}…` : first;
}
