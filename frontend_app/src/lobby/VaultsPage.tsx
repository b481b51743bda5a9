import { useEffect, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { UnlockModal } from '../auth';
import { useAuthStore } from '../shell';

const WELCOME_NOTICE = 'Welcome — your vault is ready.';

export default function VaultsPage() {
  const location = useLocation();
  const navigate = useNavigate();
  const accessToken = useAuthStore((s) => s.accessToken);
  const hasKeys = useAuthStore((s) => s.sessionKeys !== null);
  const logout = useAuthStore((s) => s.logout);
  const [welcome] = useState(() => (location.state as { welcome?: unknown } | null)?.welcome === true);

  // The notice shows once: a reload must not bring it back.
  useEffect(() => {
    if (welcome) navigate(`${location.pathname}${location.search}`, { replace: true, state: null });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const signOut = () => {
    logout();
    navigate('/login', { replace: true });
  };

  return (
    <main className="cbn-placeholder-page" style={{ flexDirection: 'column', gap: '1rem' }}>
      {welcome ? (
        <p className="cbn-card" role="status">
          {WELCOME_NOTICE}
        </p>
      ) : null}
      <h1>Vaults</h1>
      <button type="button" className="cbn-auth-secondary" onClick={signOut}>
        Sign out
      </button>
      {accessToken && !hasKeys ? <UnlockModal onUnlocked={() => {}} /> : null}
    </main>
  );
}
