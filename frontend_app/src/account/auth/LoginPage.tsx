import { useState, type FormEvent } from 'react';
import { Link, useLocation, useNavigate, useSearchParams } from 'react-router-dom';
import { useAuthStore } from '../../shell';
import { BusyLabel, ErrorBox, Field, ThemeToggle, VersionBadge } from './AuthChrome';
import { errorMessage } from './errorMessage';
import { LEGAL_MESSAGES, LOGIN_MESSAGES } from './messages';
import { PasswordInput } from './PasswordInput';
import { resolveTarget } from './targetRule';
import { startSession } from './startSession';
import { LegalDocumentDialog } from '../onboarding';
import { FeedbackWidget } from './FeedbackWidget';
import { SsoProviderButtons } from './sso/SsoProviderButtons';
import { useOidcProviders } from './useOidcProviders';
import { usernameError } from './usernameRule';
import './auth.css';

type LegalDocument = 'privacy' | 'terms';

export default function LoginPage() {
  const [params] = useSearchParams();
  const location = useLocation();
  const navigate = useNavigate();
  const setSessionKeys = useAuthStore((s) => s.setSessionKeys);
  const providers = useOidcProviders();

  const queryUsername = params.get('username');
  const ssoError = params.get('sso_error');
  const [username, setUsername] = useState(queryUsername?.trim() ?? '');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [legalDocument, setLegalDocument] = useState<LegalDocument | null>(null);

  // A new name in the address fills the field, set while rendering.
  const [shownQuery, setShownQuery] = useState(queryUsername);
  if (shownQuery !== queryUsername) {
    setShownQuery(queryUsername);
    if (queryUsername !== null) setUsername(queryUsername.trim());
  }

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError('');
    const name = username.trim();
    const nameError = usernameError(name);
    if (nameError) return setError(nameError);
    if (password.trim() === '') return setError(LOGIN_MESSAGES.passwordRequired);
    setBusy(true);
    try {
      // The key derivation and the ciphers load with the first sign-in, not
      // with the page: less script to read before the form first shows.
      const { signInWithPassword } = await import('./accountRoads');
      const { tokens, keys } = await signInWithPassword(name, password);
      startSession(tokens.access_token, tokens.refresh_token, name);
      setSessionKeys(keys);
      navigate(resolveTarget(params.get('next')), { replace: true });
    } catch (err) {
      setError(errorMessage(err, LOGIN_MESSAGES.failed));
    } finally {
      setBusy(false);
    }
  };

  const registerHref = location.search && location.search !== '?' ? `/register${location.search}` : '/register';

  return (
    <div className="cbn-auth-page cbn-auth-page--hero">
      <img className="cbn-auth-hero" src="/vault-mindmap-hero.svg" alt="" aria-hidden="true" />
      <div className="cbn-auth-corner-top">
        <ThemeToggle />
      </div>
      <main className="cbn-auth-column">
        <div className="cbn-auth-banner" />
        <section className="cbn-auth-card">
          <h1 className="cbn-auth-heading">{LOGIN_MESSAGES.heading}</h1>
          {ssoError ? <ErrorBox>{ssoError}</ErrorBox> : null}
          <SsoProviderButtons providers={providers} />
          <form className="cbn-auth-form" onSubmit={onSubmit} noValidate>
            <Field label={LOGIN_MESSAGES.usernameLabel} htmlFor="login-username">
              <input
                id="login-username"
                className="cbn-field"
                type="text"
                value={username}
                placeholder={LOGIN_MESSAGES.usernamePlaceholder}
                autoComplete="username"
                onChange={(e) => setUsername(e.target.value)}
              />
            </Field>
            <Field label={LOGIN_MESSAGES.passwordLabel} htmlFor="login-password">
              <PasswordInput
                id="login-password"
                value={password}
                placeholder={LOGIN_MESSAGES.passwordPlaceholder}
                autoComplete="current-password"
                onChange={(e) => setPassword(e.target.value)}
              />
            </Field>
            {error ? <ErrorBox>{error}</ErrorBox> : null}
            <button
              type="submit"
              className="cbn-auth-submit"
              disabled={busy || username.trim() === '' || password === ''}
            >
              <BusyLabel busy={busy} idle={LOGIN_MESSAGES.submit} working={LOGIN_MESSAGES.busy} />
            </button>
            <p className="cbn-auth-legal">
              {LOGIN_MESSAGES.legalLead}{' '}
              <button type="button" className="cbn-auth-linkbutton" onClick={() => setLegalDocument('privacy')}>
                {LEGAL_MESSAGES.privacy}
              </button>{' '}
              {LOGIN_MESSAGES.legalAnd}{' '}
              <button type="button" className="cbn-auth-linkbutton" onClick={() => setLegalDocument('terms')}>
                {LEGAL_MESSAGES.terms}
              </button>
              .
            </p>
          </form>
        </section>
        <p className="cbn-auth-switch">
          {LOGIN_MESSAGES.noAccount} <Link to={registerHref}>{LOGIN_MESSAGES.createOne}</Link>
        </p>
      </main>
      <div className="cbn-auth-corner-bottom">
        <VersionBadge />
      </div>
      <LegalDocumentDialog document={legalDocument} onClose={() => setLegalDocument(null)} />
      <FeedbackWidget />
    </div>
  );
}
