import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import '../auth.css';
import { forgetBrowserState, readBrowserState } from './browserState';
import { readCallbackFragment } from './callbackFragment';
import { useFinishFederatedSignIn, type FederatedTokens } from './finishFederatedSignIn';
import { SSO_MESSAGES } from './ssoMessages';

type Callback = { failure: string } | { failure: null; tokens: FederatedTokens };

/** What the address brought, judged against the sign-in this browser started. */
function judgeCallback(): Callback {
  const fragment = readCallbackFragment(window.location.hash);
  if (!fragment.accessToken || !fragment.refreshToken) return { failure: SSO_MESSAGES.notCompleted };
  // Only the sign-in this browser started may end here.
  const expected = readBrowserState();
  if (expected === null || fragment.state !== expected) return { failure: SSO_MESSAGES.foreignCallback };
  return {
    failure: null,
    tokens: { accessToken: fragment.accessToken, refreshToken: fragment.refreshToken, enrol: fragment.enrol },
  };
}

export default function OidcCallbackPage() {
  const navigate = useNavigate();
  const finish = useFinishFederatedSignIn();
  const [callback] = useState(judgeCallback);
  const ran = useRef(false);

  useEffect(() => {
    if (ran.current) return;
    ran.current = true;
    // The tokens leave the address bar and the history before anything else happens.
    window.history.replaceState(window.history.state, '', window.location.pathname);
    forgetBrowserState();
    if (callback.failure === null) void finish(callback.tokens);
  }, [callback, finish]);
  const { failure } = callback;

  return (
    <div className="cbn-auth-page">
      <main className="cbn-auth-column">
        {failure ? (
          <section className="cbn-auth-card" role="alert">
            <p>{failure}</p>
            <button type="button" className="cbn-auth-submit" onClick={() => navigate('/login', { replace: true })}>
              {SSO_MESSAGES.backToSignIn}
            </button>
          </section>
        ) : (
          <p className="cbn-auth-lead" aria-live="polite">
            {SSO_MESSAGES.signingIn}
          </p>
        )}
      </main>
    </div>
  );
}
