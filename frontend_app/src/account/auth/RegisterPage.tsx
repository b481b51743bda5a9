import { useState, type FormEvent } from 'react';
import { Link, useLocation, useNavigate, useSearchParams } from 'react-router-dom';
import { useAuthStore } from '../../shell';
import { registerAccount } from './accountRoads';
import { BusyLabel, ErrorBox, Field } from './AuthChrome';
import { captchaApplies, captchaSiteKey } from './captchaLoader';
import { registrationErrorMessage } from './errorMessage';
import { CAPTCHA_MESSAGES, LEGAL_MESSAGES, REGISTER_MESSAGES } from './messages';
import { PasswordInput } from './PasswordInput';
import { MIN_PASSWORD_LENGTH, registrationError } from './registrationChecks';
import { resolveTarget } from './targetRule';
import { startSession } from './startSession';
import { useCaptcha } from './useCaptcha';
import { LegalDocumentDialog } from '../onboarding';
import { FeedbackWidget } from './FeedbackWidget';
import { SsoProviderButtons } from './sso/SsoProviderButtons';
import { useOidcProviders } from './useOidcProviders';
import './auth.css';

type LegalDocument = 'privacy' | 'terms';

export default function RegisterPage() {
  const [params] = useSearchParams();
  const location = useLocation();
  const navigate = useNavigate();
  const setSessionKeys = useAuthStore((s) => s.setSessionKeys);
  const providers = useOidcProviders();

  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [termsAccepted, setTermsAccepted] = useState(false);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [legalDocument, setLegalDocument] = useState<LegalDocument | null>(null);

  const [siteKey] = useState(captchaSiteKey);
  const [captchaActive] = useState(() => captchaApplies() && siteKey !== '');
  // The container is a callback ref: kept apart, so reading the rest in render reads no ref.
  const { holdContainer, ...captcha } = useCaptcha({ active: captchaActive, siteKey, setError });

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError('');
    const check = registrationError({
      username,
      password,
      confirm,
      termsAccepted,
      captcha: { active: captchaActive, state: captcha.state, answer: captcha.answer },
    });
    if (check) return setError(check);
    const name = username.trim();
    setBusy(true);
    try {
      const { tokens, keys } = await registerAccount(name, password, captcha.answer);
      startSession(tokens.access_token, tokens.refresh_token, name);
      setSessionKeys(keys);
      navigate(resolveTarget(params.get('next')), { replace: true, state: { welcome: true } });
    } catch (err) {
      if (captchaActive) captcha.reset();
      setError(registrationErrorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  const loginHref = location.search && location.search !== '?' ? `/login${location.search}` : '/login';
  const incomplete = username.trim() === '' || password === '' || confirm === '' || !termsAccepted;

  return (
    <div className="cbn-auth-page">
      <main className="cbn-auth-column">
        <div className="cbn-auth-banner" />
        <section className="cbn-auth-card">
          <h1 className="cbn-auth-heading">{REGISTER_MESSAGES.heading}</h1>
          <p className="cbn-auth-lead">{REGISTER_MESSAGES.lead}</p>
          <SsoProviderButtons
            providers={providers}
            note={REGISTER_MESSAGES.ssoNote(
              providers.length === 1 ? (providers[0]?.display_name ?? '') : 'the provider',
            )}
          />
          <form className="cbn-auth-form" onSubmit={onSubmit} noValidate>
            <Field label={REGISTER_MESSAGES.usernameLabel} htmlFor="register-username">
              <input
                id="register-username"
                className="cbn-field"
                type="text"
                required
                value={username}
                placeholder={REGISTER_MESSAGES.usernamePlaceholder}
                autoComplete="username"
                onChange={(e) => setUsername(e.target.value)}
              />
            </Field>
            <Field label={REGISTER_MESSAGES.passwordLabel} htmlFor="register-password">
              <PasswordInput
                id="register-password"
                value={password}
                placeholder={REGISTER_MESSAGES.passwordPlaceholder}
                autoComplete="new-password"
                minLength={MIN_PASSWORD_LENGTH}
                onChange={(e) => setPassword(e.target.value)}
              />
            </Field>
            <Field label={REGISTER_MESSAGES.confirmLabel} htmlFor="register-confirm">
              <PasswordInput
                id="register-confirm"
                value={confirm}
                placeholder={REGISTER_MESSAGES.confirmPlaceholder}
                autoComplete="new-password"
                onChange={(e) => setConfirm(e.target.value)}
              />
            </Field>
            {captchaActive ? (
              <fieldset className="cbn-auth-captcha">
                <legend>{CAPTCHA_MESSAGES.heading}</legend>
                <div key={captcha.renderCount} ref={holdContainer} className="cbn-auth-captcha__widget" />
                <p className="cbn-auth-hint">{CAPTCHA_MESSAGES.explanation}</p>
                <button type="button" className="cbn-auth-secondary" onClick={() => captcha.reset()}>
                  {CAPTCHA_MESSAGES.reload}
                </button>
                {captcha.status ? (
                  <p className="cbn-auth-hint" role="status">
                    {captcha.status}
                  </p>
                ) : null}
              </fieldset>
            ) : null}
            <label className="cbn-auth-check">
              <input type="checkbox" checked={termsAccepted} onChange={(e) => setTermsAccepted(e.target.checked)} />
              <span>
                {REGISTER_MESSAGES.termsLead}{' '}
                <button type="button" className="cbn-auth-linkbutton" onClick={() => setLegalDocument('terms')}>
                  {LEGAL_MESSAGES.terms}
                </button>{' '}
                {REGISTER_MESSAGES.termsMiddle}{' '}
                <button type="button" className="cbn-auth-linkbutton" onClick={() => setLegalDocument('privacy')}>
                  {LEGAL_MESSAGES.privacy}
                </button>
                .
              </span>
            </label>
            {error ? <ErrorBox>{error}</ErrorBox> : null}
            <button type="submit" className="cbn-auth-submit" disabled={busy || incomplete}>
              <BusyLabel busy={busy} idle={REGISTER_MESSAGES.submit} working={REGISTER_MESSAGES.busy} />
            </button>
          </form>
        </section>
        <p className="cbn-auth-switch">
          {REGISTER_MESSAGES.haveAccount} <Link to={loginHref}>{REGISTER_MESSAGES.signIn}</Link>
        </p>
      </main>
      <LegalDocumentDialog document={legalDocument} onClose={() => setLegalDocument(null)} />
      <FeedbackWidget />
    </div>
  );
}
