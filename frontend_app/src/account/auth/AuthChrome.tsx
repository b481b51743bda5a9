// Pieces shared by the sign-in and registration pages.
import { LoaderCircle, Moon, Sun } from 'lucide-react';
import type { ReactNode } from 'react';
import { useThemeStore } from '../../shell';
import { APP_VERSION } from './appVersion';
import { APP_VERSION_LABEL, THEME_TOGGLE_MESSAGES } from './messages';
import './auth.css';

export function ThemeToggle() {
  const mode = useThemeStore((s) => s.mode);
  const toggleMode = useThemeStore((s) => s.toggleMode);
  const dark = mode === 'dark';
  return (
    <button
      type="button"
      className="cbn-auth-theme"
      title={dark ? THEME_TOGGLE_MESSAGES.toLight : THEME_TOGGLE_MESSAGES.toDark}
      onClick={toggleMode}
    >
      {dark ? <Sun size={16} aria-hidden="true" /> : <Moon size={16} aria-hidden="true" />}
      <span>{dark ? THEME_TOGGLE_MESSAGES.light : THEME_TOGGLE_MESSAGES.dark}</span>
    </button>
  );
}

export function VersionBadge() {
  return (
    <div className="cbn-auth-version">
      {APP_VERSION_LABEL}
      {APP_VERSION}
    </div>
  );
}

export function BusyLabel({ busy, idle, working }: { busy: boolean; idle: string; working: string }) {
  if (!busy) return <>{idle}</>;
  return (
    <span className="cbn-auth-busy">
      <LoaderCircle size={16} className="cbn-auth-spin" aria-hidden="true" />
      {working}
    </span>
  );
}

export function ErrorBox({ children, role = 'alert' }: { children: ReactNode; role?: string }) {
  return (
    <div className="cbn-auth-error" role={role}>
      {children}
    </div>
  );
}

export function Field({ label, htmlFor, children }: { label: string; htmlFor: string; children: ReactNode }) {
  return (
    <div className="cbn-auth-field">
      <label htmlFor={htmlFor}>{label}</label>
      {children}
    </div>
  );
}
