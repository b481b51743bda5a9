import { Bell } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { accountSettingsApi } from '../../api';
import { InboxPanel } from './InboxPanel';
import { SUPPORT_TEXTS } from './messages';
import { INBOX_POLL_MS } from './supportTopics';
import './support.css';

export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

/** The lobby header's bell: the unread count and the support inbox under it. */
export function SupportInbox({ enabled }: { enabled: boolean }) {
  const [count, setCount] = useState(0);
  const [open, setOpen] = useState(false);
  const bell = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);

  const refresh = useCallback(() => {
    accountSettingsApi
      .getSummary()
      .then((s) => {
        if (typeof s?.total === 'number') setCount(s.total);
      })
      .catch(() => {
        // The badge keeps its last count.
      });
  }, []);

  useEffect(() => {
    if (!enabled) return;
    refresh();
    const timer = window.setInterval(() => {
      if (document.visibilityState === 'visible') refresh();
    }, INBOX_POLL_MS);
    window.addEventListener('focus', refresh);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener('focus', refresh);
    };
  }, [enabled, refresh]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      // The delete confirmation handles its own Escape.
      if (e.key !== 'Escape' || document.querySelector('.confirm-dialog')) return;
      setOpen(false);
      bell.current?.focus();
    };
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (!target || bell.current?.contains(target) || panel.current?.contains(target)) return;
      // Presses inside a dialog the panel opened (the delete confirmation) stay inside.
      if (target instanceof Element && target.closest('[role="dialog"], [role="alertdialog"]')) return;
      setOpen(false);
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onPress);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onPress);
    };
  }, [open]);

  if (!enabled) return null;
  const label = count > 0 ? SUPPORT_TEXTS.bellUnread(count) : SUPPORT_TEXTS.bell;
  return (
    <div className="cbn-inbox-anchor">
      <button
        ref={bell}
        type="button"
        className="cbn-icon-btn cbn-inbox-bell"
        title={SUPPORT_TEXTS.bell}
        aria-label={label}
        aria-haspopup="dialog"
        aria-expanded={open}
        data-testid="inbox-bell"
        onClick={() => setOpen((o) => !o)}
      >
        <Bell size={18} />
        {count > 0 ? (
          <span className="cbn-inbox-badge" data-testid="inbox-badge">
            {badgeText(count)}
          </span>
        ) : null}
      </button>
      {open ? (
        <div ref={panel} className="cbn-inbox-panel" role="dialog" aria-label={SUPPORT_TEXTS.panelLabel}>
          <InboxPanel onCountsChanged={refresh} />
        </div>
      ) : null}
    </div>
  );
}
