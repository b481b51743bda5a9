import { useEffect, useState } from 'react';
import { accountSettingsApi, type AccountSettings } from '../api';
import {
  DATE_FORMATS,
  MAP_LAYOUTS,
  MAP_THEMES,
  SETTINGS_EXPORT_FORMATS,
  SYNCED_DEFAULT_KEYS,
} from './appearanceOptions';
import { titleCaseWords } from './settingsRules';
import { ErrorLine, errorText, SettingsSection } from './SettingsSection';

/** Exactly the keys this section owns; the lobby's labels never travel from here. */
export function syncedDefaultsBody(draft: AccountSettings): Partial<AccountSettings> {
  const body: Partial<AccountSettings> = {};
  for (const key of SYNCED_DEFAULT_KEYS) body[key] = draft[key] as never;
  return body;
}

/** The share-expiry field: the number typed, or 1 for an empty or zero field. */
export function expiryDaysFromField(text: string): number {
  const value = Number(text);
  return text.trim() === '' || !Number.isFinite(value) || value === 0 ? 1 : value;
}

export function SyncedDefaultsSection({ enabled }: { enabled: boolean }) {
  const [saved, setSaved] = useState<AccountSettings | null>(null);
  const [draft, setDraft] = useState<AccountSettings | null>(null);
  const [loading, setLoading] = useState(enabled);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  // Turning the section on loads afresh: the reset happens while rendering, not after.
  const [loadedFor, setLoadedFor] = useState(enabled);
  if (loadedFor !== enabled) {
    setLoadedFor(enabled);
    if (enabled) {
      setLoading(true);
      setError('');
    }
  }

  useEffect(() => {
    if (!enabled) return;
    let live = true;
    accountSettingsApi
      .getSettings()
      .then((settings) => {
        if (!live) return;
        setSaved(settings);
        setDraft(settings);
      })
      .catch((err: unknown) => live && setError(errorText(err)))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [enabled]);

  if (!enabled) return null;
  const changed = draft !== null && JSON.stringify(draft) !== JSON.stringify(saved);
  const set = (key: string, value: unknown) => setDraft((d) => (d ? { ...d, [key]: value } : d));
  const text = (key: (typeof SYNCED_DEFAULT_KEYS)[number]) => String(draft?.[key] ?? '');

  const save = async () => {
    if (!draft) return;
    setError('');
    setSaving(true);
    try {
      const answer = await accountSettingsApi.updateSettings(syncedDefaultsBody(draft));
      setSaved(answer);
      setDraft(answer);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  const list = (key: (typeof SYNCED_DEFAULT_KEYS)[number], label: string, options: readonly string[]) => (
    <label className="cbn-settings-field">
      <span>{label}</span>
      <select className="cbn-settings-input" value={text(key)} onChange={(e) => set(key, e.target.value)}>
        {options.map((value) => (
          <option key={value} value={value}>
            {titleCaseWords(value)}
          </option>
        ))}
      </select>
    </label>
  );
  const check = (key: (typeof SYNCED_DEFAULT_KEYS)[number], label: string) => (
    <label className="cbn-settings-check cbn-settings-field--wide">
      <input type="checkbox" checked={Boolean(draft?.[key])} onChange={(e) => set(key, e.target.checked)} />
      <span>{label}</span>
    </label>
  );

  return (
    <SettingsSection
      title="Synced defaults"
      action={
        <button
          type="button"
          className="cbn-btn cbn-btn--primary cbn-btn--sm"
          disabled={!changed || saving || loading || draft === null}
          onClick={save}
        >
          {saving ? 'Saving…' : 'Save'}
        </button>
      }
    >
      <ErrorLine text={error} />
      {draft ? (
        <div className="cbn-settings-grid">
          <label className="cbn-settings-field">
            <span>Locale</span>
            <input
              className="cbn-settings-input"
              value={text('locale')}
              onChange={(e) => set('locale', e.target.value)}
            />
          </label>
          <label className="cbn-settings-field">
            <span>Timezone</span>
            <input
              className="cbn-settings-input"
              value={text('timezone')}
              onChange={(e) => set('timezone', e.target.value)}
            />
          </label>
          <label className="cbn-settings-field">
            <span>Date format</span>
            <select
              className="cbn-settings-input"
              value={text('date_format')}
              onChange={(e) => set('date_format', e.target.value)}
            >
              {DATE_FORMATS.map((f) => (
                <option key={f.value} value={f.value}>
                  {f.label}
                </option>
              ))}
            </select>
          </label>
          <label className="cbn-settings-field">
            <span>Share expiry days</span>
            <input
              className="cbn-settings-input"
              type="number"
              min={1}
              max={365}
              value={text('default_share_expiry_days')}
              onChange={(e) => set('default_share_expiry_days', expiryDaysFromField(e.target.value))}
            />
          </label>
          {list('default_map_layout', 'Default map layout', MAP_LAYOUTS)}
          {list('default_map_theme', 'Default map theme', MAP_THEMES)}
          {list('default_export_format', 'Export format', SETTINGS_EXPORT_FORMATS)}
          <label className="cbn-settings-field">
            <span>Node style preset</span>
            <input
              className="cbn-settings-input"
              value={text('default_node_style_preset')}
              onChange={(e) => set('default_node_style_preset', e.target.value)}
            />
          </label>
          {check('default_include_attachments_on_share', 'Include attachments in new encrypted shares by default')}
          {check('accessibility_reduce_motion', 'Reduce motion for this synced account profile')}
          {check('sync_appearance_across_devices', 'Sync appearance defaults across devices')}
        </div>
      ) : null}
    </SettingsSection>
  );
}
