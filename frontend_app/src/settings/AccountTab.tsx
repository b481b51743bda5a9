import { useEffect, useState } from 'react';
import { authApi } from '../api';
import { PasswordInput, PasswordRotationForm, TrustedDevicesList } from '../account/auth';
import { useAuthStore, useThemeStore } from '../shell';
import { deleteAccount, DELETION_TEXTS } from './accountDeletion';
import { autoLogoutFromField, emailValid } from './settingsRules';
import { ErrorLine, errorText, SettingsSection } from './SettingsSection';

interface ProfileFields {
  first_name: string;
  last_name: string;
  email: string;
}

const EMPTY: ProfileFields = { first_name: '', last_name: '', email: '' };

function ProfileSection() {
  const [username, setUsername] = useState('');
  const [saved, setSaved] = useState<ProfileFields>(EMPTY);
  const [fields, setFields] = useState<ProfileFields>(EMPTY);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [done, setDone] = useState(false);

  useEffect(() => {
    let live = true;
    authApi
      .getProfile()
      .then((profile) => {
        if (!live) return;
        const read = {
          first_name: profile.first_name ?? '',
          last_name: profile.last_name ?? '',
          email: profile.email ?? '',
        };
        setUsername(profile.username ?? '');
        setSaved(read);
        setFields(read);
      })
      .catch((err: unknown) => live && setError(errorText(err)))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, []);

  const trimmed = {
    first_name: fields.first_name.trim(),
    last_name: fields.last_name.trim(),
    email: fields.email.trim(),
  };
  const changed = (Object.keys(trimmed) as (keyof ProfileFields)[]).some((key) => trimmed[key] !== saved[key]);
  const validEmail = emailValid(fields.email);
  const canSave = changed && validEmail && !loading && !saving;

  const edit = (key: keyof ProfileFields, value: string) => {
    setDone(false);
    setFields((f) => ({ ...f, [key]: value }));
  };

  const save = async () => {
    setError('');
    setDone(false);
    setSaving(true);
    try {
      const answer = await authApi.updateProfile(trimmed);
      const read = {
        first_name: answer.first_name ?? '',
        last_name: answer.last_name ?? '',
        email: answer.email ?? '',
      };
      setSaved(read);
      setFields(read);
      setDone(true);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsSection
      title="Profile"
      action={
        <button type="button" className="cbn-btn cbn-btn--primary cbn-btn--sm" disabled={!canSave} onClick={save}>
          {saving ? 'Saving…' : 'Save'}
        </button>
      }
    >
      <p className="cbn-settings-muted">
        Signed in as <strong>{username}</strong>
      </p>
      <ErrorLine text={error} />
      <div className="cbn-settings-grid">
        <label className="cbn-settings-field">
          <span>First name</span>
          <input
            className="cbn-settings-input"
            autoComplete="given-name"
            value={fields.first_name}
            onChange={(e) => edit('first_name', e.target.value)}
          />
        </label>
        <label className="cbn-settings-field">
          <span>Last name</span>
          <input
            className="cbn-settings-input"
            autoComplete="family-name"
            value={fields.last_name}
            onChange={(e) => edit('last_name', e.target.value)}
          />
        </label>
        <label className="cbn-settings-field cbn-settings-field--wide">
          <span>Email</span>
          <input
            className="cbn-settings-input"
            type="email"
            autoComplete="email"
            placeholder="you@example.com"
            value={fields.email}
            onChange={(e) => edit('email', e.target.value)}
          />
        </label>
      </div>
      {!validEmail ? <p className="cbn-settings-hint">Enter a valid email address or leave it empty.</p> : null}
      {done ? <p className="cbn-settings-success">Profile saved.</p> : null}
      <p className="cbn-settings-muted">Your username cannot be changed here.</p>
    </SettingsSection>
  );
}

function SecuritySection() {
  const minutes = useThemeStore((s) => s.autoLogoutMinutes);
  const setMinutes = useThemeStore((s) => s.setAutoLogoutMinutes);
  return (
    <SettingsSection title="Security">
      <label className="cbn-settings-field" htmlFor="settings-auto-logout">
        <span>Auto-logout after inactivity</span>
      </label>
      <div className="cbn-settings-row">
        <input
          id="settings-auto-logout"
          className="cbn-settings-input cbn-settings-input--number"
          type="number"
          min={1}
          max={1440}
          step={1}
          placeholder="Never"
          value={minutes ?? ''}
          onChange={(e) => {
            const next = autoLogoutFromField(e.target.value);
            if (next.set) setMinutes(next.minutes);
          }}
        />
        <button
          type="button"
          className="cbn-btn cbn-btn--ghost cbn-btn--sm"
          title="Disable automatic logout"
          onClick={() => setMinutes(null)}
        >
          Never
        </button>
      </div>
      <p className="cbn-settings-muted">
        Minutes of inactivity before automatic logout. Leave empty or use Never to disable.
      </p>
    </SettingsSection>
  );
}

function DangerZone({ onClose }: { onClose: () => void }) {
  const username = useAuthStore((s) => s.username);
  const logout = useAuthStore((s) => s.logout);
  const [typed, setTyped] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  // Null until the profile says; an older service that does not say has passwords only.
  const [hasPassword, setHasPassword] = useState<boolean | null>(null);
  const phrase = username?.trim() || 'DELETE';

  useEffect(() => {
    let live = true;
    authApi
      .getProfile()
      .then((profile) => live && setHasPassword(profile.has_password !== false))
      .catch(() => live && setHasPassword(true));
    return () => {
      live = false;
    };
  }, []);

  const remove = async () => {
    setBusy(true);
    setError('');
    try {
      // The service deletes only after the password, or a recent provider sign-in, is proven again.
      await deleteAccount(username?.trim() ?? '', hasPassword === false ? null : password);
      onClose();
      logout();
    } catch (err) {
      setError(errorText(err, 'Failed to delete cloud data'));
      setBusy(false);
    }
  };

  return (
    <SettingsSection title="Danger zone">
      <p className="cbn-settings-muted">
        Permanently delete all cloud vault metadata, encrypted uploads, and account data.
      </p>
      <label className="cbn-settings-field">
        <span>{`Type ${phrase} to confirm`}</span>
        <input
          className="cbn-settings-input"
          placeholder={phrase}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
      </label>
      {hasPassword === false ? (
        <p className="cbn-settings-muted">{DELETION_TEXTS.providerSignIn}</p>
      ) : (
        <>
          <label className="cbn-settings-field" htmlFor="settings-delete-password">
            <span>Your password</span>
          </label>
          <PasswordInput
            id="settings-delete-password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </>
      )}
      <button
        type="button"
        className="cbn-btn cbn-btn--danger cbn-btn--block"
        disabled={busy || hasPassword === null || typed.trim() !== phrase || (hasPassword && password.trim() === '')}
        onClick={remove}
      >
        {busy ? 'Deleting cloud data…' : 'Delete cloud account'}
      </button>
      <p className="cbn-settings-muted">This cannot be undone and will sign you out immediately.</p>
      <ErrorLine text={error} />
    </SettingsSection>
  );
}

export function AccountTab({ serviceAccount, onClose }: { serviceAccount: boolean; onClose: () => void }) {
  return (
    <div className="cbn-settings-tab">
      {serviceAccount ? <ProfileSection /> : null}
      <SecuritySection />
      <SettingsSection title="Password">
        <PasswordRotationForm />
      </SettingsSection>
      {serviceAccount ? (
        <SettingsSection title="Trusted devices">
          <TrustedDevicesList />
        </SettingsSection>
      ) : null}
      {serviceAccount ? <DangerZone onClose={onClose} /> : null}
    </div>
  );
}
