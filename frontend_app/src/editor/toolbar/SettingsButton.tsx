import { Settings } from 'lucide-react';
import { TIP } from './messages';
import { keepFocus } from './ToolbarButton';

export interface SettingsButtonProps {
  /** Opens the settings dialog on a tab. */
  onOpen: (tab: string) => void;
  initialTab?: string;
  /** Looks and counts as an essential toolbar button; else a small icon button. */
  toolbar?: boolean;
  showLabel?: boolean;
}

export function SettingsButton({
  onOpen,
  initialTab = 'appearance',
  toolbar = false,
  showLabel = false,
}: SettingsButtonProps) {
  const labelled = toolbar && showLabel;
  return (
    <button
      type="button"
      className={toolbar ? `mm-btn mm-tb-btn${labelled ? ' mm-tb-btn--labelled' : ''}` : 'mm-icon-btn mm-settings-btn'}
      title={TIP.settings}
      aria-label={labelled ? undefined : TIP.settings}
      data-label="Settings"
      onMouseDown={keepFocus}
      onClick={() => onOpen(initialTab)}
    >
      <Settings className={toolbar ? 'mm-tb-icon' : undefined} size={toolbar ? undefined : 15} aria-hidden />
      {labelled && <span className="mm-tb-label">Settings</span>}
    </button>
  );
}
