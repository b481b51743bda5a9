import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import '../auth.css';
import { takeBrowserState } from './browserState';
import { readCallbackFragment } from './callbackFragment';
import { useFinishFederatedSignIn } from './finishFederatedSignIn';
import { SSO_MESSAGES } from './ssoMessages';

export default function OidcCallbackPage() {
  const navigate = useNavigate();
  const finish = useFinishFederatedSignIn();
  const [failure, setFailure] = useState<string | null>(null);
  const ran = useRef(false);

  useEffect(() => {
    if (ran.current) return;
    ran.current = true;
    const fragment = readCallbackFragment(window.location.hash);
    // The tokens leave the address bar and the history before anything else.
    window.history.replaceState(window.history.state, '', window.location.pathname);
    const expected = takeBrowserState();
    if (!fragment.accessToken || !fragment.refreshToken) {
      setFailure(SSO_MESSAGES.notCompleted);
      return;
    }
    // Only the sign-in this browser started may end here.
    if (expected === null || fragment.state !== expected) {
      setFailure(SSO_MESSAGES.foreignCallback);
      return;
    }
    void finish({ accessToken: fragment.accessToken, refreshToken: fragment.refreshToken, enrol: fragment.enrol });
  }, [finish]);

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
