import { Save } from 'lucide-react';
import { saveButtonLook, type SaveStatus } from './saveButtonState';
import { keepFocus } from './ToolbarButton';

export interface SaveButtonProps extends SaveStatus {
  onSave: () => void;
  phone?: boolean;
  showLabel?: boolean;
}

/** Saves the map; its look tells whether there is anything to save and how the last save went. */
export function SaveButton({ onSave, phone = false, showLabel = false, ...status }: SaveButtonProps) {
  const look = saveButtonLook(status, phone);
  return (
    <button
      type="button"
      className={`mm-btn mm-tb-btn ${look.className}${showLabel ? ' mm-tb-btn--labelled' : ''}`}
      title={look.title}
      aria-label={showLabel ? undefined : 'Save'}
      data-label="Save"
      data-tour="save"
      disabled={look.disabled}
      onMouseDown={keepFocus}
      onClick={() => {
        if (!status.saving) onSave();
      }}
    >
      <Save className="mm-tb-icon" aria-hidden />
      {showLabel && <span className="mm-tb-label">Save</span>}
    </button>
  );
}
