import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { authApi } from '../../../api';
import { useAuthStore } from '../../../shell';
import { makeAccountMaterial } from '../accountRoads';
import { BusyLabel, ErrorBox, Field } from '../AuthChrome';
import { PasswordInput } from '../PasswordInput';
import '../auth.css';
import { enrolmentError } from './enrolChecks';
import { ENROL_MESSAGES } from './ssoMessages';

export default function FederatedEnrolPage() {
  const navigate = useNavigate();
  const setTokens = useAuthStore((s) => s.setTokens);
  const setSessionKeys = useAuthStore((s) => s.setSessionKeys);
  const logout = useAuthStore((s) => s.logout);
  const [username, setUsername] = useState('');
  const [passphrase, setPassphrase] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError('');
    const check = enrolmentError({ username, passphrase, confirm });
    if (check) return setError(check);
    setBusy(true);
    try {
      // The same keys and sizes as a registration; a provider account has no password token.
      const material = await makeAccountMaterial(username.trim(), passphrase, '');
      const { auth_token: _token, turnstile_token: _captcha, ...body } = material.body;
      const answer = await authApi.enrolFederatedAccount(body);
      const { accessToken, refreshToken } = useAuthStore.getState();
      if (accessToken && refreshToken) setTokens(accessToken, refreshToken, answer.username);
      setSessionKeys(material.keys);
      navigate('/vaults', { replace: true, state: { welcome: true } });
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : ENROL_MESSAGES.failed);
    } finally {
      setBusy(false);
    }
  };

  const cancel = () => {
    logout();
    navigate('/login', { replace: true });
  };

  return (
    <div className="cbn-auth-page">
      <main className="cbn-auth-column">
        <section className="cbn-auth-card">
          <h1 className="cbn-auth-heading">{ENROL_MESSAGES.heading}</h1>
          <p className="cbn-auth-lead">{ENROL_MESSAGES.intro}</p>
          <p className="cbn-auth-hint cbn-auth-hint--block" role="note">
            {ENROL_MESSAGES.warning}
          </p>
          <form className="cbn-auth-form" onSubmit={onSubmit} noValidate>
            <Field label={ENROL_MESSAGES.usernameLabel} htmlFor="enrol-username">
              <input
                id="enrol-username"
                className="cbn-field"
                type="text"
                autoFocus
                value={username}
                placeholder={ENROL_MESSAGES.usernamePlaceholder}
                autoComplete="username"
                onChange={(e) => setUsername(e.target.value)}
              />
            </Field>
            <Field label={ENROL_MESSAGES.passphraseLabel} htmlFor="enrol-passphrase">
              <PasswordInput
                id="enrol-passphrase"
                value={passphrase}
                required
                placeholder={ENROL_MESSAGES.passphrasePlaceholder}
                autoComplete="new-password"
                onChange={(e) => setPassphrase(e.target.value)}
              />
            </Field>
            <Field label={ENROL_MESSAGES.confirmLabel} htmlFor="enrol-confirm">
              <PasswordInput
                id="enrol-confirm"
                value={confirm}
                required
                placeholder={ENROL_MESSAGES.confirmPlaceholder}
                onChange={(e) => setConfirm(e.target.value)}
              />
            </Field>
            {error ? <ErrorBox>{error}</ErrorBox> : null}
            <button type="submit" className="cbn-auth-submit" disabled={busy}>
              <BusyLabel busy={busy} idle={ENROL_MESSAGES.submit} working={ENROL_MESSAGES.busy} />
            </button>
            <button type="button" className="cbn-auth-linkbutton" disabled={busy} onClick={cancel}>
              {ENROL_MESSAGES.cancel}
            </button>
          </form>
        </section>
      </main>
    </div>
  );
}
