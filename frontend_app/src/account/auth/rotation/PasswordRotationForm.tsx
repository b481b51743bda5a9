import { useState, type FormEvent } from 'react';
import { authApi } from '../../../api';
import { applyLocalPasswordRotation, getLocalProfile, listLocalVaults } from '../../../desktop';
import { useAuthStore, useModeStore } from '../../../shell';
import { lobbyMetaStore } from '../../../vault/meta';
import { rekeyOfflineQueue } from '../../../vault/backends';
import { ErrorBox, Field } from '../AuthChrome';
import { PasswordInput } from '../PasswordInput';
import { MIN_PASSWORD_LENGTH } from '../registrationChecks';
import { tokenSubject } from '../tokenSubject';
import {
  changePasswordLocally,
  changePasswordOnService,
  passwordFormError,
  type Outcome,
  type SessionView,
} from './changePassword';
import { forgetStaleDevice, rememberAgain } from './rememberAgain';
import { ROTATION_MESSAGES as M } from './rotationMessages';

type RememberState = 'offer' | 'busy' | 'remembered' | 'failed';
type View =
  { kind: 'form' } | { kind: 'done'; warnings: string[]; remember: RememberState | null } | { kind: 'committed' };

/** The signed-in user's remembered-device subject and master key, when both are known. */
function rememberTarget(): { subject: string; masterKey: Uint8Array } | null {
  const auth = useAuthStore.getState();
  const subject = tokenSubject(auth.accessToken);
  const masterKey = auth.sessionKeys?.masterKey;
  return subject && masterKey ? { subject, masterKey } : null;
}

export function PasswordRotationForm({ onDone }: { onDone?: () => void }) {
  const mode = useModeStore((s) => s.mode);
  const logout = useAuthStore((s) => s.logout);
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [repeat, setRepeat] = useState('');
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState('');
  const [error, setError] = useState('');
  const [view, setView] = useState<View>({ kind: 'form' });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setError('');
    const form = { current, next, repeat };
    const check = passwordFormError(form);
    if (check) return setError(check);
    setBusy(true);
    const auth = useAuthStore.getState();
    const session: SessionView = {
      username: auth.username,
      masterKey: auth.sessionKeys?.masterKey ?? null,
      takeUp: (newMasterKey, tokens) => {
        const now = useAuthStore.getState();
        // Changes kept offline were sealed under the old key: this is the one moment it is at hand.
        const previous = mode === 'local' ? undefined : now.sessionKeys?.masterKey.slice();
        if (now.sessionKeys) now.setSessionKeys({ ...now.sessionKeys, masterKey: newMasterKey });
        if (previous) {
          void rekeyOfflineQueue(previous, newMasterKey)
            .catch(() => undefined)
            .finally(() => previous.fill(0));
        }
        // Stored even when no user name is known: the old tokens no longer work.
        if (tokens) now.setTokens(tokens.access_token, tokens.refresh_token, now.username);
      },
    };
    let outcome: Outcome;
    try {
      outcome =
        mode === 'local'
          ? await changePasswordLocally(
              form,
              {
                getLocalProfile,
                listLocalVaults,
                applyLocalPasswordRotation,
                rotateLobbyKey: (oldKey, newKey, name) => lobbyMetaStore.rotateKey(oldKey, newKey, name),
              },
              session,
              setProgress,
            )
          : await changePasswordOnService(
              form,
              {
                getRotationManifest: authApi.getRotationManifest,
                rotateCredentials: authApi.rotateCredentials,
                getSalt: authApi.getSalt,
              },
              session,
              setProgress,
            );
    } finally {
      setBusy(false);
      setProgress('');
    }
    if (outcome.kind === 'failed') return setError(outcome.message);
    setCurrent('');
    setNext('');
    setRepeat('');
    if (outcome.kind === 'committed') return setView({ kind: 'committed' });
    let remember: RememberState | null = null;
    if (outcome.rememberAgain) {
      await forgetStaleDevice(tokenSubject(useAuthStore.getState().accessToken));
      if (rememberTarget()) remember = 'offer';
    }
    setView({ kind: 'done', warnings: outcome.warnings, remember });
    onDone?.();
  };

  const rememberDevice = async () => {
    const target = rememberTarget();
    if (!target || view.kind !== 'done') return;
    setView({ ...view, remember: 'busy' });
    const ok = await rememberAgain(target.subject, target.masterKey);
    setView({ ...view, remember: ok ? 'remembered' : 'failed' });
  };

  if (view.kind === 'done') {
    return (
      <div className="cbn-rotation">
        <p className="cbn-rotation__done" role="status">
          ✓ {M.done}
        </p>
        {view.warnings.map((line) => (
          <p key={line} className="cbn-auth-hint">
            {line}
          </p>
        ))}
        {view.remember === 'offer' || view.remember === 'busy' ? (
          <button
            type="button"
            className="cbn-auth-secondary"
            disabled={view.remember === 'busy'}
            onClick={() => void rememberDevice()}
          >
            {view.remember === 'busy' ? M.remembering : M.rememberAgain}
          </button>
        ) : null}
        {view.remember === 'remembered' ? (
          <p className="cbn-auth-hint" role="status">
            {M.remembered}
          </p>
        ) : null}
        {view.remember === 'failed' ? <ErrorBox>{M.notRemembered}</ErrorBox> : null}
        <button type="button" className="cbn-auth-secondary" onClick={() => setView({ kind: 'form' })}>
          {M.changeAgain}
        </button>
      </div>
    );
  }
  if (view.kind === 'committed') {
    return (
      <div className="cbn-rotation">
        <p>{M.committedTitle}</p>
        <p className="cbn-auth-hint">{M.committedLine}</p>
        <button type="button" className="cbn-auth-submit" onClick={logout}>
          {M.signOutNow}
        </button>
      </div>
    );
  }

  return (
    <form className="cbn-rotation cbn-auth-form" onSubmit={submit} noValidate>
      <p className="cbn-auth-hint">{M.introKeys}</p>
      <p className="cbn-auth-hint">{M.introDevices}</p>
      <Field label={M.currentLabel} htmlFor="rotation-current">
        <PasswordInput
          id="rotation-current"
          value={current}
          disabled={busy}
          autoComplete="current-password"
          onChange={(e) => setCurrent(e.target.value)}
        />
      </Field>
      <Field label={M.newLabel(MIN_PASSWORD_LENGTH)} htmlFor="rotation-new">
        <PasswordInput
          id="rotation-new"
          value={next}
          disabled={busy}
          autoComplete="new-password"
          onChange={(e) => setNext(e.target.value)}
        />
      </Field>
      <Field label={M.repeatLabel} htmlFor="rotation-repeat">
        <PasswordInput
          id="rotation-repeat"
          value={repeat}
          disabled={busy}
          autoComplete="new-password"
          onChange={(e) => setRepeat(e.target.value)}
        />
      </Field>
      {error ? <ErrorBox>{error}</ErrorBox> : null}
      {busy && progress ? (
        <p className="cbn-auth-busy" role="status">
          <span className="cbn-auth-spin" aria-hidden="true" /> {progress}
        </p>
      ) : null}
      <button
        type="submit"
        className="cbn-auth-submit"
        disabled={busy || current === '' || next === '' || repeat === ''}
      >
        {busy ? M.busy : M.submit}
      </button>
      <p className="cbn-auth-hint">{M.footnote}</p>
    </form>
  );
}
