// The phone layout's top bar: the map's title over its version, the save
// button and the theme switch.
import { Moon, Sun } from 'lucide-react';
import type { ReactElement } from 'react';
import { useThemeStore } from '../../shell';
import { SaveButton, type SaveStatus } from '../toolbar';
import './phone.css';
import { PHONE_LOCAL_TEXT as T } from './messages';

export interface PhoneTopBarProps {
  title: string;
  versionLabel: string;
  versionTooltip: string;
  save: SaveStatus & { onSave: () => void };
}

export function PhoneTopBar({ title, versionLabel, versionTooltip, save }: PhoneTopBarProps): ReactElement {
  const dark = useThemeStore((s) => s.mode) === 'dark';
  const toggleTheme = useThemeStore((s) => s.toggleMode);
  const themeTip = dark ? T.lightMode : T.darkMode;
  return (
    <div className="mm-mobile-topbar">
      <div className="mm-mobile-topbar__title">
        <span className="mm-mobile-topbar__name">{title.trim() || T.untitled}</span>
        <span className="mm-mobile-topbar__version" title={versionTooltip || undefined}>
          {versionLabel}
        </span>
      </div>
      <SaveButton phone {...save} />
      <button
        type="button"
        className="mm-btn mm-tb-btn mm-mobile-topbar__theme"
        title={themeTip}
        aria-label={themeTip}
        onClick={toggleTheme}
      >
        {dark ? <Sun className="mm-tb-icon" aria-hidden /> : <Moon className="mm-tb-icon" aria-hidden />}
      </button>
    </div>
  );
}
