import { useCallback, useEffect, useState } from 'react';
import { accountSettingsApi, type NotificationItem, type NotificationSettings } from '../api';
import { titleCaseWords } from './settingsRules';
import { ErrorLine, errorText, SettingsSection } from './SettingsSection';

type Filter = 'all' | 'unread' | 'saved' | 'done';
const FILTERS: readonly [Filter, string][] = [
  ['all', 'All'],
  ['unread', 'Unread'],
  ['saved', 'Saved'],
  ['done', 'Done'],
];
const PAGE = 8;

type ShownKey = 'inbox_enabled' | 'email_enabled' | 'share_created' | 'share_revoked' | 'security_alerts';
const SHOWN: readonly [ShownKey, string, string][] = [
  ['inbox_enabled', 'Inbox', 'Master switch for everything below'],
  ['email_enabled', 'Email alerts', 'Currently only support replies'],
  ['share_created', 'Share created', 'A vault share link was created'],
  ['share_revoked', 'Share revoked', 'A share link was withdrawn'],
  ['security_alerts', 'Security alerts', 'Password changes, account lock'],
];

/** The body the service gets: every preference, in a fixed order, the hidden ones as they were read. */
export function notificationSaveBody(draft: NotificationSettings): NotificationSettings {
  return {
    inbox_enabled: draft.inbox_enabled,
    email_enabled: draft.email_enabled,
    push_enabled: draft.push_enabled,
    desktop_enabled: draft.desktop_enabled,
    digest_enabled: draft.digest_enabled,
    quiet_hours_start: draft.quiet_hours_start ?? null,
    quiet_hours_end: draft.quiet_hours_end ?? null,
    allow_preview_local_only: draft.allow_preview_local_only,
    share_created: draft.share_created,
    share_revoked: draft.share_revoked,
    attachment_upload_failures: draft.attachment_upload_failures,
    security_alerts: draft.security_alerts,
    admin_messages: draft.admin_messages,
    collaboration_mentions: draft.collaboration_mentions,
  };
}

function localTime(text: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleString();
}

export function NotificationsTab() {
  const [filter, setFilter] = useState<Filter>('unread');
  const [saved, setSaved] = useState<NotificationSettings | null>(null);
  const [draft, setDraft] = useState<NotificationSettings | null>(null);
  const [items, setItems] = useState<NotificationItem[]>([]);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [markingAll, setMarkingAll] = useState(false);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [prefsError, setPrefsError] = useState('');
  const [listError, setListError] = useState('');
  // Another filter loads afresh: the reset happens while rendering, not after.
  const [loadedFilter, setLoadedFilter] = useState(filter);
  if (loadedFilter !== filter) {
    setLoadedFilter(filter);
    setLoading(true);
    setPrefsError('');
    setListError('');
  }

  useEffect(() => {
    let live = true;
    Promise.all([accountSettingsApi.getNotificationSettings(), accountSettingsApi.listNotifications(filter, PAGE)])
      .then(([prefs, list]) => {
        if (!live) return;
        setSaved(prefs);
        setDraft(prefs);
        setItems(list);
      })
      .catch((err: unknown) => {
        if (!live) return;
        setPrefsError(errorText(err));
        setListError(errorText(err));
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [filter]);

  const reloadList = useCallback(async () => {
    setItems(await accountSettingsApi.listNotifications(filter, PAGE));
  }, [filter]);

  const changed = draft !== null && JSON.stringify(draft) !== JSON.stringify(saved);

  const save = async () => {
    if (!draft) return;
    setPrefsError('');
    setSaving(true);
    try {
      const answer = await accountSettingsApi.updateNotificationSettings(notificationSaveBody(draft));
      setSaved(answer);
      setDraft(answer);
    } catch (err) {
      setPrefsError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  const act = async (item: NotificationItem, run: () => Promise<void>) => {
    setBusyId(item.id);
    try {
      await run();
      await reloadList();
    } catch (err) {
      setListError(errorText(err));
    } finally {
      setBusyId(null);
    }
  };

  const markAll = async () => {
    setMarkingAll(true);
    try {
      await accountSettingsApi.markAllNotificationsRead();
      await reloadList();
    } catch (err) {
      setListError(errorText(err));
    } finally {
      setMarkingAll(false);
    }
  };

  return (
    <div className="cbn-settings-tab">
      <ErrorLine text={prefsError} />
      <SettingsSection
        title="Preferences"
        action={
          <button
            type="button"
            className="cbn-btn cbn-btn--primary cbn-btn--sm"
            disabled={!changed || saving || loading || draft === null}
            onClick={save}
          >
            {saving ? 'Saving…' : 'Save'}
          </button>
        }
      >
        <div className="cbn-settings-grid">
          {SHOWN.map(([key, label, hint]) => (
            <label key={key} className="cbn-settings-check">
              <input
                type="checkbox"
                checked={draft?.[key] ?? false}
                disabled={draft === null}
                onChange={() => setDraft((d) => (d ? { ...d, [key]: !d[key] } : d))}
              />
              <span>
                {label}
                <span className="cbn-settings-muted cbn-settings-check__hint">{hint}</span>
              </span>
            </label>
          ))}
        </div>
        <p className="cbn-settings-muted">Turning off “Inbox enabled” stops every event below from being recorded.</p>
      </SettingsSection>
      <SettingsSection
        title="Inbox"
        action={
          <div className="cbn-settings-row">
            <div className="cbn-settings-filters" role="tablist" aria-label="Notification filter">
              {FILTERS.map(([value, label]) => (
                <button
                  key={value}
                  type="button"
                  role="tab"
                  aria-selected={filter === value}
                  className={filter === value ? 'cbn-settings-filter cbn-settings-filter--on' : 'cbn-settings-filter'}
                  onClick={() => setFilter(value)}
                >
                  {label}
                </button>
              ))}
            </div>
            <button
              type="button"
              className="cbn-btn cbn-btn--ghost cbn-btn--sm"
              disabled={markingAll || items.length === 0}
              onClick={markAll}
            >
              {markingAll ? 'Updating…' : 'Mark all read'}
            </button>
          </div>
        }
      >
        <ErrorLine text={listError} />
        {items.length === 0 ? (
          <p className="cbn-settings-muted">No pager items for this filter yet.</p>
        ) : (
          <ul className="cbn-settings-list">
            {items.map((item) => {
              const busy = busyId === item.id;
              return (
                <li key={item.id} className="cbn-settings-box">
                  <div className="cbn-settings-box__head">
                    <strong>{item.object_label_safe || titleCaseWords(item.event_type)}</strong>
                    <span className={item.unread ? 'cbn-pill cbn-pill--accent' : 'cbn-pill'}>
                      {item.unread ? 'Unread' : 'Read'}
                    </span>
                    {item.saved ? <span className="cbn-pill cbn-pill--amber">Saved</span> : null}
                    {item.done ? <span className="cbn-pill cbn-pill--success">Done</span> : null}
                    {item.priority ? <span className="cbn-pill cbn-pill--end">{item.priority}</span> : null}
                  </div>
                  <p className="cbn-settings-muted">
                    {`${titleCaseWords(item.event_type)} · ${titleCaseWords(item.category)} · ${localTime(item.created_at)}`}
                  </p>
                  <div className="cbn-settings-row">
                    <button
                      type="button"
                      className="cbn-btn cbn-btn--ghost cbn-btn--sm"
                      disabled={busy}
                      onClick={() =>
                        void act(item, () => accountSettingsApi.markNotificationRead(item.id, item.unread))
                      }
                    >
                      {item.unread ? 'Mark read' : 'Mark unread'}
                    </button>
                    <button
                      type="button"
                      className="cbn-btn cbn-btn--ghost cbn-btn--sm"
                      disabled={busy}
                      onClick={() =>
                        void act(item, () => accountSettingsApi.markNotificationSaved(item.id, !item.saved))
                      }
                    >
                      {item.saved ? 'Unsave' : 'Save'}
                    </button>
                    <button
                      type="button"
                      className="cbn-btn cbn-btn--ghost cbn-btn--sm"
                      disabled={busy}
                      onClick={() => void act(item, () => accountSettingsApi.markNotificationDone(item.id, !item.done))}
                    >
                      {item.done ? 'Reopen' : 'Done'}
                    </button>
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </SettingsSection>
    </div>
  );
}
