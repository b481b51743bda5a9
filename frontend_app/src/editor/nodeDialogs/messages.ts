// Texts of the node detail dialogs: dates, web links, labels, vault link.

export const DATE_TEXT = {
  title: 'Date Planning',
  start: 'Start date',
  end: 'End date',
  save: 'Save',
  cancel: 'Cancel',
  clear: 'Clear dates',
  close: 'Close',
} as const;

export const URL_TEXT = {
  title: 'Add URL',
  close: 'Close',
  url: 'URL',
  urlPlaceholder: 'https://…',
  label: 'Label (optional)',
  labelPlaceholder: 'Display text',
  current: 'Current URLs',
  remove: '✕',
  add: 'Add URL',
  cancel: 'Cancel',
  /** A link whose scheme may never open is refused here and wherever a link is stored. */
  blocked: (scheme: string) => `Links starting with "${scheme}:" cannot be added`,
} as const;

export const LABELS_TEXT = {
  title: (line: string) => `Labels — ${line}`,
  fallbackTitle: 'Node',
  pin: 'Always on',
  pinnedTip: 'Always on: the dialog stays open until you close it',
  unpinnedTip: 'Always on: off — a click outside closes the dialog',
  close: 'Close',
  none: 'No labels yet',
  placeholder: 'Add label…',
  colourTip: 'Label color',
  add: 'Add',
  saveToLib: 'Save to lib',
  saveToLibTip: 'Add to node and save to library',
  library: 'Your library',
  apply: 'Apply to node',
  applied: 'Already applied',
  changeColour: 'Change color',
  removeFromLibrary: 'Remove from library',
  removeChip: '×',
} as const;

export const VAULT_LINK_TEXT = {
  title: 'Link to a vault',
  close: 'Close',
  search: 'Search vaults…',
  loading: 'Loading vaults…',
  untitled: '(untitled)',
  linked: 'linked',
  noOthers: 'No other vaults to link to yet.',
  noMatch: 'No vaults match that search.',
  cancel: 'Cancel',
  remove: 'Remove link',
} as const;

/** The colour new labels start with. */
export const NEW_LABEL_COLOUR = '#7c3aed';
