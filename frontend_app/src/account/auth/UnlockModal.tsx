import { Lock } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { useLatest } from '../../shared';
import type { SessionKeys } from '../../crypto';
import { useAuthStore } from '../../shell';
import { attemptAutomaticUnlock } from './automaticUnlock';
import { BusyLabel, ErrorBox } from './AuthChrome';
import { UNLOCK_MESSAGES } from './messages';
import { unlockWithPassphrase } from './passphraseUnlock';
import { PasswordInput } from './PasswordInput';
import { tokenSubject } from './tokenSubject';
import './auth.css';

export interface UnlockModalProps {
  /** Called once, after the session keys are set. */
  onUnlocked: () => void;
}

/** Restores the session keys of a session that holds tokens only (after a reload, say). */
export function UnlockModal({ onUnlocked }: UnlockModalProps) {
  const navigate = useNavigate();
  const username = useAuthStore((s) => s.username);
  const accessToken = useAuthStore((s) => s.accessToken);
  const setSessionKeys = useAuthStore((s) => s.setSessionKeys);
  const logout = useAuthStore((s) => s.logout);
  const subject = tokenSubject(accessToken);

  const [passphrase, setPassphrase] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [remember, setRemember] = useState(false);
  const [trying, setTrying] = useState(true);

  const attemptRef = useRef(0);
  const mountedRef = useRef(true);
  // Whichever road opens the session first wins; a late one must not call
  // onUnlocked again, which would reload the page over the user's work.
  const doneRef = useRef(false);
  const onUnlockedRef = useLatest(onUnlocked);

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
    };
  }, []);

  const openSession = useCallback(
    (keys: SessionKeys) => {
      if (doneRef.current || !mountedRef.current) return;
      doneRef.current = true;
      setSessionKeys(keys);
      onUnlockedRef.current();
    },
    [onUnlockedRef, setSessionKeys],
  );

  useEffect(() => {
    attemptRef.current += 1;
    const attempt = attemptRef.current;
    const isStale = () => attempt !== attemptRef.current || !mountedRef.current || doneRef.current;
    void attemptAutomaticUnlock(subject, isStale).then((outcome) => {
      if (outcome.kind === 'stale' || isStale()) return;
      if (outcome.kind === 'unlocked') openSession(outcome.keys);
      setTrying(false);
    });
    return () => {
      // A subject change starts a new attempt; leaving the page ends this one.
      attemptRef.current += 1;
    };
  }, [subject, openSession]);

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError('');
    if (passphrase.trim() === '') {
      setError(UNLOCK_MESSAGES.required);
      return;
    }
    setBusy(true);
    try {
      const result = await unlockWithPassphrase(passphrase, subject, remember);
      if (!mountedRef.current) return;
      if (!result.ok) {
        setError(result.error);
        return;
      }
      if (result.notice) setError(result.notice);
      openSession(result.keys);
    } finally {
      if (mountedRef.current) setBusy(false);
    }
  };

  const signOut = () => {
    logout();
    navigate('/login', { replace: true });
  };

  if (trying) {
    return (
      <div className="cbn-unlock-overlay">
        <p className="cbn-unlock-waiting" role="status">
          {UNLOCK_MESSAGES.unlocking}
        </p>
      </div>
    );
  }

  return (
    <div className="cbn-unlock-overlay">
      <div className="cbn-unlock-card" role="dialog" aria-modal="true" aria-labelledby="cbn-unlock-title">
        <h2 className="cbn-unlock-title" id="cbn-unlock-title">
          <Lock size={20} aria-hidden="true" />
          {UNLOCK_MESSAGES.heading}
        </h2>
        <p className="cbn-unlock-lead">{UNLOCK_MESSAGES.lead}</p>
        <form className="cbn-auth-form" onSubmit={onSubmit} noValidate>
          <div className="cbn-auth-field">
            <label htmlFor="cbn-unlock-passphrase">
              {UNLOCK_MESSAGES.passphraseFor}
              <span className="cbn-unlock-user">{username}</span>
            </label>
            <PasswordInput
              id="cbn-unlock-passphrase"
              value={passphrase}
              placeholder={UNLOCK_MESSAGES.placeholder}
              autoComplete="current-password"
              autoFocus
              onChange={(e) => setPassphrase(e.target.value)}
            />
          </div>
          {subject ? (
            <label className="cbn-auth-check">
              <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
              <span>
                {UNLOCK_MESSAGES.remember}
                <span className="cbn-auth-hint cbn-auth-hint--block">{UNLOCK_MESSAGES.rememberHint}</span>
              </span>
            </label>
          ) : null}
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <button type="submit" className="cbn-auth-submit" disabled={busy || passphrase === ''}>
            <BusyLabel busy={busy} idle={UNLOCK_MESSAGES.submit} working={UNLOCK_MESSAGES.busy} />
          </button>
        </form>
        <div className="cbn-unlock-footer">
          <span>{UNLOCK_MESSAGES.notYou}</span>
          <button type="button" className="cbn-auth-linkbutton" onClick={signOut}>
            {UNLOCK_MESSAGES.signOut}
          </button>
        </div>
      </div>
    </div>
  );
}
