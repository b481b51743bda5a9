import { SAVE_TIP } from './messages';

export interface SaveStatus {
  saving: boolean;
  error: string | null;
  /** The document has changes not yet handed to a save. */
  dirty: boolean;
  saveMsg: string | null;
  /** A failed save may be repeated from the button; by default whenever there is an error. */
  retryable?: boolean;
}

export interface SaveButtonLook {
  className: string;
  title: string;
  disabled: boolean;
}

/** The save button's classes, hover text and enabled state; the phone bar has shorter texts. */
export function saveButtonLook(status: SaveStatus, phone = false): SaveButtonLook {
  const classes = ['mm-save-btn'];
  if (status.saving) classes.push('mm-save-btn--saving');
  if (status.error) classes.push('mm-save-btn--err');
  if (status.dirty) classes.push('mm-save-btn--dirty');
  if (status.saveMsg) classes.push('mm-save-btn--ok');
  let title: string;
  if (status.saving) title = SAVE_TIP.saving;
  else if (status.error) title = status.error;
  else if (status.dirty) title = phone ? SAVE_TIP.dirtyPhone : SAVE_TIP.dirty;
  else title = phone ? SAVE_TIP.cleanPhone : SAVE_TIP.clean;
  // A failed save stays retryable even with nothing new to save.
  const retryable = status.retryable ?? Boolean(status.error);
  const disabled = status.saving || (!status.dirty && !retryable);
  return { className: classes.join(' '), title, disabled };
}
