import {
  INTERFACE_SCALES,
  isDesktopShell,
  isMacPlatform,
  resolveDensityFlags,
  useInterfaceStore,
  useKeyboardLayout,
  type DensityPreset,
  type InterfaceScale,
  type KeyboardLayout,
  type TrayPosition,
} from '../shell';
import { DENSITY_PRESETS, KEYBOARD_SCHEMES, TRAY_EDGES } from './appearanceOptions';
import { SettingsSection } from './SettingsSection';
import { ToggleSwitch } from './ToggleSwitch';

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** The note beside an override: what the preset gives while unset, else that it was set by hand. */
export function overrideNote(preset: DensityPreset, override: boolean | null, presetDefault: boolean): string {
  return override === null ? `(following ${preset} default: ${presetDefault ? 'on' : 'off'})` : '(set explicitly)';
}

export function KeyboardLayoutPicker() {
  const stored = useInterfaceStore((s) => s.keyboardLayout);
  const setLayout = useInterfaceStore((s) => s.setKeyboardLayout);
  const active = useKeyboardLayout();
  return (
    <>
      <div className="cbn-cards cbn-cards--two">
        {KEYBOARD_SCHEMES.map((scheme) => (
          <button
            key={scheme.value}
            type="button"
            className={scheme.value === active ? 'cbn-card cbn-card--active cbn-card--soft' : 'cbn-card'}
            aria-pressed={scheme.value === active}
            onClick={() => setLayout(scheme.value as KeyboardLayout)}
          >
            <span className="cbn-card__title">
              {scheme.title}
              {scheme.value === active ? <span className="cbn-card__active">Active</span> : null}
            </span>
            <span className="cbn-card__blurb">{scheme.blurb}</span>
          </button>
        ))}
      </div>
      {stored === null ? (
        <p className="cbn-settings-muted">
          {`Following this device's default (${isMacPlatform ? 'Mac' : 'FreeMind'} — macOS uses Mac, everything else uses FreeMind).`}
        </p>
      ) : (
        <p className="cbn-settings-muted">
          Set explicitly — stays this way on this device regardless of the operating system default.{' '}
          <button type="button" className="cbn-reset-link" onClick={() => setLayout(null)}>
            Reset to device default
          </button>
        </p>
      )}
    </>
  );
}

function TrayRow({
  label,
  enabled,
  position,
  set,
}: {
  label: string;
  enabled: boolean;
  position: TrayPosition;
  set: (enabled: boolean, position?: TrayPosition) => void;
}) {
  return (
    <>
      <div className="cbn-settings-row cbn-settings-row--between">
        <span>{label}</span>
        <ToggleSwitch checked={enabled} label={label} onChange={(value) => set(value, position)} />
      </div>
      {enabled ? (
        <div className="cbn-settings-row">
          {TRAY_EDGES.map((edge) => (
            <button
              key={edge}
              type="button"
              className={edge === position ? 'cbn-edge cbn-edge--on' : 'cbn-edge'}
              aria-pressed={edge === position}
              onClick={() => set(true, edge)}
            >
              {capital(edge)}
            </button>
          ))}
        </div>
      ) : null}
    </>
  );
}

export function InterfaceTab() {
  const s = useInterfaceStore();
  const defaults = resolveDensityFlags(s.densityPreset, null, null, null);
  const flags = resolveDensityFlags(
    s.densityPreset,
    s.statusBarOverride,
    s.toolbarLabelsOverride,
    s.buttonShortcutsOverride,
  );
  const overrides: [string, boolean | null, boolean, boolean, (v: boolean | null) => void][] = [
    ['Status bar', s.statusBarOverride, flags.statusBarVisible, defaults.statusBarVisible, s.setStatusBarOverride],
    [
      'Toolbar labels',
      s.toolbarLabelsOverride,
      flags.toolbarLabels,
      defaults.toolbarLabels,
      s.setToolbarLabelsOverride,
    ],
    [
      'Keyboard shortcuts on buttons',
      s.buttonShortcutsOverride,
      flags.buttonShortcuts,
      defaults.buttonShortcuts,
      s.setButtonShortcutsOverride,
    ],
  ];
  const desktop = isDesktopShell();
  return (
    <div className="cbn-settings-tab">
      {desktop ? (
        <SettingsSection title="Interface size">
          <select
            className="cbn-settings-input"
            aria-label="Interface size"
            value={s.interfaceScale}
            onChange={(e) => s.setInterfaceScale(Number(e.target.value) as InterfaceScale)}
          >
            {INTERFACE_SCALES.map((scale) => (
              <option key={scale} value={scale}>{`${Math.round(scale * 100)} %`}</option>
            ))}
          </select>
          <p className="cbn-settings-muted">
            Makes everything in the window larger: text, buttons and the map. Useful on small high-resolution screens.
            Canvas zoom is separate and still works.
          </p>
        </SettingsSection>
      ) : null}
      <SettingsSection title="Density">
        <div className="cbn-cards cbn-cards--three">
          {DENSITY_PRESETS.map((preset) => (
            <button
              key={preset.value}
              type="button"
              className={preset.value === s.densityPreset ? 'cbn-card cbn-card--active' : 'cbn-card'}
              aria-pressed={preset.value === s.densityPreset}
              onClick={() => s.setDensityPreset(preset.value)}
            >
              <span className="cbn-card__title">
                {preset.title}
                {preset.value === s.densityPreset ? <span className="cbn-card__active">Active</span> : null}
              </span>
              <span className="cbn-card__blurb">{preset.blurb}</span>
            </button>
          ))}
        </div>
      </SettingsSection>
      <SettingsSection title="Overrides">
        {overrides.map(([label, override, effective, presetDefault, set]) => (
          <div key={label} className="cbn-override">
            <div className="cbn-settings-row cbn-settings-row--between">
              <span>
                {label}{' '}
                <span className="cbn-settings-muted">{overrideNote(s.densityPreset, override, presetDefault)}</span>
              </span>
              <ToggleSwitch checked={effective} label={label} onChange={(value) => set(value)} />
            </div>
            {override !== null ? (
              <button type="button" className="cbn-reset-link" onClick={() => set(null)}>
                Reset to density default
              </button>
            ) : null}
          </div>
        ))}
      </SettingsSection>
      <SettingsSection title="Colour tray">
        <TrayRow
          label="Show the colour swatch strip on the canvas"
          enabled={s.colourTrayEnabled}
          position={s.colourTrayPosition}
          set={s.setColourTray}
        />
      </SettingsSection>
      <SettingsSection title="Icon tray">
        <TrayRow
          label="Show the icon strip on the canvas"
          enabled={s.iconTrayEnabled}
          position={s.iconTrayPosition}
          set={s.setIconTray}
        />
      </SettingsSection>
      <SettingsSection title="Keyboard layout">
        <KeyboardLayoutPicker />
      </SettingsSection>
    </div>
  );
}
