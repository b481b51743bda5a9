import { useState } from 'react';
import { apiUrl, authApi, type OidcProvider } from '../../../api';
import { CommandError, ssoCancel, ssoPrepare, ssoWait } from '../../../desktop';
import { isDesktopShell } from '../../../shell';
import { BrandMark } from './BrandMark';
import { newBrowserState, rememberBrowserState } from './browserState';
import { useFinishFederatedSignIn, type FederatedTokens } from './finishFederatedSignIn';
import { makeHandoffPair } from './handoffVerifier';
import { SSO_MESSAGES } from './ssoMessages';

interface DesktopFlow {
  provider: OidcProvider;
  url: string;
  port: number;
  opened: boolean;
}

export interface SsoProviderButtonsProps {
  providers: OidcProvider[];
  note?: string;
  /** Tests hand in their own ending; the pages use the shared one. */
  onSignedIn?: (tokens: FederatedTokens) => Promise<void>;
}

export function SsoProviderButtons({ providers, note, onSignedIn }: SsoProviderButtonsProps) {
  const finishShared = useFinishFederatedSignIn();
  const finish = onSignedIn ?? finishShared;
  const [flow, setFlow] = useState<DesktopFlow | null>(null);
  const [error, setError] = useState('');
  const [copied, setCopied] = useState(false);
  const [browserState] = useState(newBrowserState);
  if (providers.length === 0) return null;
  const desktop = isDesktopShell();

  const startDesktop = async (provider: OidcProvider) => {
    setError('');
    setCopied(false);
    try {
      const pair = makeHandoffPair();
      const prepared = await ssoPrepare(apiUrl(authApi.oidcStartPath(provider.id, pair.challenge)));
      setFlow({ provider, url: prepared.url, port: prepared.port, opened: prepared.opened });
      const outcome = await ssoWait(prepared.port);
      if (outcome.cancelled) return;
      if (outcome.error || !outcome.code) {
        setError(outcome.error || SSO_MESSAGES.notCompleted);
        return;
      }
      const answer = await authApi.redeemDesktopHandoff(outcome.code, pair.verifier);
      await finish({
        accessToken: answer.access_token,
        refreshToken: answer.refresh_token,
        enrol: Boolean(answer.enrol),
      });
    } catch (err) {
      // A host command's own text reaches the user; anything else, a refused handoff included, does not.
      setError(err instanceof CommandError ? err.message : SSO_MESSAGES.notCompleted);
    } finally {
      setFlow(null);
    }
  };

  const copy = async (url: string) => {
    try {
      await navigator.clipboard.writeText(url);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  return (
    <div className="cbn-sso">
      {providers.map((provider) =>
        desktop ? (
          <button
            key={provider.id}
            type="button"
            className="cbn-sso__button"
            disabled={flow !== null}
            onClick={() => void startDesktop(provider)}
          >
            <BrandMark id={provider.id} />
            <span>
              {flow?.provider.id === provider.id
                ? SSO_MESSAGES.finishInBrowser(provider.display_name)
                : SSO_MESSAGES.continueWith(provider.display_name)}
            </span>
          </button>
        ) : (
          <a
            key={provider.id}
            className="cbn-sso__button"
            href={`${apiUrl(authApi.oidcStartPath(provider.id))}?client_state=${browserState}`}
            onClick={() => rememberBrowserState(browserState)}
          >
            <BrandMark id={provider.id} />
            <span>{SSO_MESSAGES.continueWith(provider.display_name)}</span>
          </a>
        ),
      )}
      {flow ? (
        <div className="cbn-sso__flow">
          <p>{flow.opened ? SSO_MESSAGES.browserOpened : SSO_MESSAGES.browserNotOpened}</p>
          <div className="cbn-sso__link-row">
            <input
              className="cbn-field cbn-sso__link"
              readOnly
              aria-label={SSO_MESSAGES.linkLabel}
              value={flow.url}
              onFocus={(e) => e.currentTarget.select()}
            />
            <button type="button" className="cbn-auth-secondary" onClick={() => void copy(flow.url)}>
              {copied ? SSO_MESSAGES.copied : SSO_MESSAGES.copy}
            </button>
          </div>
          <button
            type="button"
            className="cbn-auth-linkbutton"
            onClick={() => void ssoCancel(flow.port).catch(() => undefined)}
          >
            {SSO_MESSAGES.cancel}
          </button>
        </div>
      ) : null}
      {error ? (
        <p className="cbn-auth-error" role="alert">
          {error}
        </p>
      ) : null}
      {note ? <p className="cbn-auth-hint">{note}</p> : null}
      <div className="cbn-sso__divider" role="separator">
        <span>{SSO_MESSAGES.divider}</span>
      </div>
    </div>
  );
}
