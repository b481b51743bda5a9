// Numbers of the canvas's feel: zoom limits, gesture thresholds and timings.
// Canvas units are pixels at zoom 1.

import { MAX_ZOOM, MIN_ZOOM } from '../../map';

/** The ordinary zoom range, shared with the stored view. */
export { MAX_ZOOM, MIN_ZOOM };
/** Pinching may go further; the next ordinary zoom brings the view back into range. */
export const MIN_PINCH_ZOOM = 0.2;
export const MAX_PINCH_ZOOM = 4;
export const ZOOM_STEP = 0.15;
/** Added to the zoom per unit of wheel deltaY (negated) while Control or Command is held. */
export const WHEEL_ZOOM_FACTOR = 0.001;

export const DEFAULT_PAN = Object.freeze({ x: 160, y: 300 });
export const DEFAULT_ZOOM = 1;

export const FIT_PADDING = 60;
export const MAX_FIT_ZOOM = 2;

/** A press turns into a drag once it moves more than this on either axis (canvas units). */
export const DRAG_THRESHOLD = 4;
/** A dragged box's top-left corner this close to a node's centre drops onto that node. */
export const DROP_RADIUS = 40;

export const VIEW_MARGIN = 60;
export const VIEW_MARGIN_TOP = 120;

export const LONG_PRESS_MS = 450;
/** A finger that wanders this far (screen pixels) turns a pending long press into a pan. */
export const LONG_PRESS_TOLERANCE = 10;
export const LONG_PRESS_VIBRATE_MS = 15;
export const DOUBLE_TAP_MS = 320;

export const PHONE_MEDIA_QUERY = '(max-width: 768px)';

export const NOTE_HOVER_HIDE_MS = 140;
export const EDIT_AFTER_ADD_MS = 30;
export const EDIT_FOCUS_MS = 20;
