// Geometry of the map, in canvas units (one unit is one pixel at zoom 1).
// The editor, the viewer, the previews and the picture export all share it.

export const MEASURE_TEXT_SIZE = 14;
/** The root is drawn larger and bold, and is measured the same way so its title fits. */
export const ROOT_TEXT_SIZE = 15;
export const ROOT_TEXT_WEIGHT = 'bold';
export const NODE_TEXT_SIZE = 13;

export const LINE_HEIGHT = 20;
export const PAD_X = 18;
export const MIN_NODE_WIDTH = 80;
export const MIN_BODY_HEIGHT = 36;
export const BODY_EXTRA = 16;

export const SIBLING_GAP = 8;
export const LEVEL_GAP = 40;

export const META_BAND_H = 18;
export const TAG_BAND_H = 18;
export const FOOTER_ROW_H = 18;
export const DATE_BADGE_EXTRA = 34;
export const IMAGE_BAND_EXTRA = 6;

export const CHECKBOX_SIZE = 16;
export const CHECKBOX_PAD = 22;
export const ICON_SIZE = 16;
export const ICON_PAD = 20;
export const ICON_PAD_ONCE = 2;
export const PROGRESS_SIZE = 32;
export const PROGRESS_PAD = 38;

export const MIN_TEXT_WIDTH_WITH_LINKS = 120;
export const VAULT_LINK_TEXT_SIZE = 10;
export const VAULT_LINK_EXTRA = 24;

export const IMAGE_SIZE_MIN = 32;
export const IMAGE_SIZE_MAX = 512;

export const TEXT_FONT_FAMILY = 'ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, sans-serif';
