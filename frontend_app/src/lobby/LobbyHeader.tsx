import { Lock, LogOut, Settings } from 'lucide-react';
import { SupportInbox } from '../account/support';
import { LOBBY_TEXTS } from './messages';

function Wordmark() {
  return (
    <span className="cbn-wordmark">
      <svg viewBox="0 0 64 64" width="28" height="28" aria-hidden>
        <rect x="2" y="2" width="60" height="60" rx="14" fill="var(--accent)" />
        <circle cx="32" cy="32" r="19" fill="none" stroke="#fff" strokeWidth="4" />
        <g stroke="#fff" strokeWidth="3" strokeLinecap="round">
          <line x1="32" y1="13" x2="32" y2="19" />
          <line x1="32" y1="45" x2="32" y2="51" />
          <line x1="13" y1="32" x2="19" y2="32" />
          <line x1="45" y1="32" x2="51" y2="32" />
        </g>
        <circle cx="32" cy="29" r="5" fill="#fff" />
        <path d="M29.5 31 L34.5 31 L36 40 L28 40 Z" fill="#fff" />
      </svg>
      <span className="cbn-wordmark__text">Cobaltnest</span>
    </span>
  );
}

export interface LobbyHeaderProps {
  username: string | null;
  localMode: boolean;
  onSettings: () => void;
  onLogout: () => void;
}

export function LobbyHeader({ username, localMode, onSettings, onLogout }: LobbyHeaderProps) {
  const logoutLabel = localMode ? LOBBY_TEXTS.lockLocal : LOBBY_TEXTS.logout;
  return (
    <header className="cbn-lobby-header">
      <div className="cbn-lobby-header__inner">
        <Wordmark />
        <div className="cbn-lobby-header__right">
          {username ? <span className="cbn-lobby-header__user">{username}</span> : null}
          <SupportInbox enabled={!localMode} />
          <button
            type="button"
            className="cbn-icon-btn"
            data-tour="settings-gear"
            data-testid="open-settings"
            title={LOBBY_TEXTS.settings}
            aria-label={LOBBY_TEXTS.settings}
            onClick={onSettings}
          >
            <Settings size={18} />
          </button>
          <button
            type="button"
            className="cbn-icon-btn"
            title={logoutLabel}
            aria-label={logoutLabel}
            onClick={onLogout}
          >
            {localMode ? <Lock size={18} /> : <LogOut size={18} />}
          </button>
        </div>
      </div>
    </header>
  );
}
