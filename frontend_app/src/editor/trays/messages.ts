// Texts of the colour and icon trays and pickers.

export const TRAY_TEXT = {
  colourTray: 'Colour tray',
  iconTray: 'Icon tray',
  clearColour: 'Default (no colour)',
  searchPlaceholder: 'Search…',
  searchIcons: 'Search icons',
  removeAllIcons: 'Remove all icons',
  noIconsMatch: (query: string) => `No icons match "${query}"`,
} as const;

export const PICKER_TEXT = {
  colourPicker: 'Color picker',
  chooseColour: 'Choose Colour',
  closeColourPicker: 'Close colour picker',
  colourGrid: 'Colour grid',
  defaultLabel: 'Default',
  defaultClear: 'Default (clear)',
  shadeLabel: (family: string, colour: string) => `${family} ${colour}`,
  iconPicker: 'Icon picker',
  chooseIcons: 'Choose Icons',
  selectedCount: (n: number) => `(${n} selected)`,
  closeIconPicker: 'Close icon picker',
  iconGrid: 'Icon grid',
  iconSearchPlaceholder: (count: number) => `Search ${count} icons…`,
} as const;

/** The pickers' key toasts. */
export const PICKER_TOAST = {
  right: '→ — Move right',
  left: '← — Move left',
  down: '↓ — Move down',
  up: '↑ — Move up',
  nextFamily: 'Tab — Next family',
  prevFamily: '⇧Tab — Prev family',
  chooseDefault: 'Enter — Default',
  chooseFamily: (family: string) => `Enter — ${family}`,
  close: 'Esc — Close',
  enterGrid: '↓ — Enter grid',
  first: 'Home — First',
  last: 'End — Last',
} as const;
