import { Moon, Sun } from 'lucide-react';
import { InstallAppButton } from '../account/onboarding';
import type { AutosaveMode, ThemeMode } from '../shell';
import { ACCENT_PRESETS, AUTOSAVE_OPTIONS, CANVAS_PRESETS } from './appearanceOptions';
import { SettingsSection } from './SettingsSection';
import { SyncedDefaultsSection } from './SyncedDefaultsSection';

export interface AppearanceTabProps {
  mode: ThemeMode;
  primaryColor: string;
  canvasColor: string | null;
  toggleMode: () => void;
  setPrimaryColor: (colour: string) => void;
  setCanvasColor: (colour: string | null) => void;
  autosaveMode: AutosaveMode;
  setAutosaveMode: (mode: AutosaveMode) => void;
  showInstall: boolean;
  showSyncedDefaults: boolean;
}

export function AppearanceTab(props: AppearanceTabProps) {
  const { mode, primaryColor, canvasColor } = props;
  const dark = mode === 'dark';
  const accent = primaryColor.toLowerCase();
  const canvas = canvasColor?.toLowerCase() ?? null;
  return (
    <div className="cbn-settings-tab">
      <SettingsSection title="Theme">
        <div className="cbn-settings-row cbn-settings-row--between">
          <span>{dark ? 'Dark mode' : 'Light mode'}</span>
          <button
            type="button"
            className="cbn-btn cbn-btn--ghost cbn-btn--sm"
            title={dark ? 'Switch to light mode' : 'Switch to dark mode'}
            onClick={props.toggleMode}
          >
            {dark ? <Sun size={16} /> : <Moon size={16} />}
            {dark ? 'Switch to light' : 'Switch to dark'}
          </button>
        </div>
      </SettingsSection>
      <SettingsSection title="Accent colour">
        <div className="cbn-swatches">
          {ACCENT_PRESETS.map((colour) => (
            <button
              key={colour}
              type="button"
              className={
                colour === accent ? 'cbn-swatch cbn-swatch--accent cbn-swatch--chosen' : 'cbn-swatch cbn-swatch--accent'
              }
              style={{ background: colour, outlineColor: colour }}
              title={colour}
              aria-label={colour}
              aria-pressed={colour === accent}
              onClick={() => props.setPrimaryColor(colour)}
            />
          ))}
        </div>
        <label className="cbn-settings-row">
          <span>Custom</span>
          <input type="color" value={primaryColor} onChange={(e) => props.setPrimaryColor(e.target.value)} />
          <code>{primaryColor}</code>
        </label>
      </SettingsSection>
      <SettingsSection title="Canvas background">
        <div className="cbn-swatches cbn-swatches--canvas">
          {CANVAS_PRESETS.map((colour) => (
            <button
              key={colour}
              type="button"
              className={
                colour === canvas ? 'cbn-swatch cbn-swatch--canvas cbn-swatch--chosen' : 'cbn-swatch cbn-swatch--canvas'
              }
              style={{ background: colour }}
              title={colour}
              aria-label={`Use canvas background ${colour}`}
              aria-pressed={colour === canvas}
              onClick={() => props.setCanvasColor(colour)}
            />
          ))}
        </div>
        <div className="cbn-settings-row">
          <span>Custom</span>
          <input
            type="color"
            aria-label="Custom canvas background"
            value={canvasColor ?? (dark ? '#0f172a' : '#f1f5f9')}
            onChange={(e) => props.setCanvasColor(e.target.value)}
          />
          <code>{canvasColor ?? 'theme default'}</code>
          <button
            type="button"
            className="cbn-btn cbn-btn--ghost cbn-btn--sm"
            disabled={canvasColor === null}
            onClick={() => props.setCanvasColor(null)}
          >
            Match theme
          </button>
        </div>
        <p className="cbn-settings-muted">
          The toolbar, nodes and panels take their colour from this too, so the editor stays of a piece. A pale
          background gets dark text whichever mode you are in; your accent colour is left alone. “Match theme” hands it
          all back.
        </p>
      </SettingsSection>
      <SettingsSection title="Autosave">
        <label className="cbn-settings-field">
          <span>Autosave</span>
          <select
            className="cbn-settings-input"
            value={props.autosaveMode}
            onChange={(e) => props.setAutosaveMode(e.target.value as AutosaveMode)}
          >
            {AUTOSAVE_OPTIONS.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
        <p className="cbn-settings-muted">
          Choose whether vault edits save after each change, on an interval, or only when saved manually.
        </p>
      </SettingsSection>
      {props.showInstall ? (
        <SettingsSection title="Install app">
          <InstallAppButton />
        </SettingsSection>
      ) : null}
      <SyncedDefaultsSection enabled={props.showSyncedDefaults} />
    </div>
  );
}
