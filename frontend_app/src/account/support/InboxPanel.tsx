import { errorText } from '../../shared';
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  accountSettingsApi,
  supportMessagesApi,
  type MessageThread,
  type MessageThreadDetail,
  type NotificationItem,
} from '../../api';
import type { SessionKeys } from '../../crypto';
import { useAuthStore } from '../../shell';
import { ConfirmDialog } from '../../ui';
import { MarkdownComposer } from './MarkdownComposer';
import { MessageBubble, type ShownMessage } from './MessageBubble';
import { formatMessageTime, messagePreviewText, titleCaseIdentifier } from './messageText';
import { SUPPORT_TEXTS } from './messages';
import { checkSupportKey, pinnedSupportFingerprint } from './supportKeyPin';
import { ACTIVITY_LIST_LIMIT, MESSAGE_SUBJECT_MAX, SUPPORT_TOPICS, THREAD_LIST_LIMIT } from './supportTopics';
import { createThreadKey, openMessageText, openThreadKey, sealMessageText } from './threadKeys';

type Tab = 'messages' | 'activity';

interface ListedThread extends MessageThread {
  subjectText: string;
  previewText: string;
}

interface OpenThread {
  detail: MessageThreadDetail;
  key: Uint8Array;
  subjectText: string;
  messages: ShownMessage[];
}

interface Draft {
  subject: string;
  body: string;
  topic: string;
}

const T = SUPPORT_TEXTS;

const messageOf = (error: unknown) => errorText(error, String(error));

/** The thread list, each subject and preview opened with its thread's key. */
async function readThreads(sessionKeys: SessionKeys): Promise<ListedThread[]> {
  const list = await supportMessagesApi.listThreads('all', THREAD_LIST_LIMIT);
  return Promise.all(
    list.map(async (t): Promise<ListedThread> => {
      try {
        const key = await openThreadKey(sessionKeys, t.envelope);
        const [subjectText, preview] = await Promise.all([
          openMessageText(key, t.subject, T.errors.subjectUnreadable),
          openMessageText(key, t.preview, ''),
        ]);
        key.fill(0);
        return { ...t, subjectText, previewText: messagePreviewText(preview) };
      } catch {
        return { ...t, subjectText: T.errors.subjectUnreadable, previewText: '' };
      }
    }),
  );
}

const readActivity = () => accountSettingsApi.listNotifications('all', ACTIVITY_LIST_LIMIT);

export interface InboxPanelProps {
  onCountsChanged: () => void;
}

export function InboxPanel({ onCountsChanged }: InboxPanelProps) {
  const sessionKeys = useAuthStore((s) => s.sessionKeys);
  const [tab, setTab] = useState<Tab>('messages');
  const [threads, setThreads] = useState<ListedThread[]>([]);
  const [open, setOpen] = useState<OpenThread | null>(null);
  const [activity, setActivity] = useState<NotificationItem[]>([]);
  const [loading, setLoading] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [draft, setDraft] = useState<Draft | null>(null);
  const [reply, setReply] = useState('');
  const [toDelete, setToDelete] = useState<string | null>(null);
  const [pinned] = useState(pinnedSupportFingerprint);
  // Answers that arrive after the panel closed are dropped.
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // A reading's answer, shown unless the panel has closed meanwhile.
  const showRead = useCallback(<R,>(read: Promise<R>, show: (value: R) => void): Promise<void> => {
    return read
      .then(
        (value) => {
          if (live.current) show(value);
        },
        (err: unknown) => {
          if (live.current) setError(messageOf(err));
        },
      )
      .finally(() => {
        if (live.current) setLoading(false);
      });
  }, []);

  const loadThreads = useCallback(async () => {
    if (!sessionKeys) return;
    setLoading(true);
    setError('');
    await showRead(readThreads(sessionKeys), setThreads);
  }, [sessionKeys, showRead]);

  const loadActivity = useCallback(async () => {
    setLoading(true);
    setError('');
    await showRead(readActivity(), setActivity);
  }, [showRead]);

  // A tab read again whenever it is shown (the messages also for new keys): marked loading in that render.
  const readKey = tab === 'messages' ? sessionKeys : null;
  const [readFor, setReadFor] = useState<{ tab: Tab; key: typeof readKey } | null>(null);
  if (readFor?.tab !== tab || readFor.key !== readKey) {
    setReadFor({ tab, key: readKey });
    if (tab === 'activity' || readKey) {
      setLoading(true);
      setError('');
    }
  }
  useEffect(() => {
    if (tab === 'activity') void showRead(readActivity(), setActivity);
    else if (readKey) void showRead(readThreads(readKey), setThreads);
  }, [tab, readKey, showRead]);

  const closeThread = () => {
    open?.key.fill(0);
    setOpen(null);
  };

  const switchTab = (next: Tab) => {
    closeThread();
    setDraft(null);
    if (next === tab && next === 'messages') void loadThreads();
    setTab(next);
  };

  const openThread = async (id: string) => {
    if (!sessionKeys || busy) return;
    setBusy(true);
    setError('');
    try {
      const detail = await supportMessagesApi.getThread(id);
      const key = await openThreadKey(sessionKeys, detail.envelope);
      const [subjectText, bodies] = await Promise.all([
        openMessageText(key, detail.subject, T.errors.subjectUnreadable),
        Promise.all(detail.messages.map((m) => openMessageText(key, m.body_md, T.errors.bodyUnreadable))),
      ]);
      if (!live.current) return;
      setOpen({
        detail,
        key,
        subjectText,
        messages: detail.messages.map((m, i) => ({ ...m, bodyText: bodies[i] ?? '' })),
      });
      setReply('');
      setThreads((list) => list.map((t) => (t.id === id ? { ...t, unread: 0 } : t)));
      onCountsChanged();
    } catch (err) {
      if (live.current) setError(messageOf(err));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const send = async () => {
    if (!draft) return;
    const subject = draft.subject.trim();
    const body = draft.body.trim();
    if (subject === '' || body === '') {
      setError(T.errors.required);
      return;
    }
    if (!sessionKeys) {
      setError(T.errors.noKeys);
      return;
    }
    setBusy(true);
    setError('');
    try {
      const check = await checkSupportKey(await supportMessagesApi.getAdminPublicKey(), pinned);
      if (!check.ok) {
        setError(check.reason === 'mismatch' ? T.errors.keyMismatch : T.errors.unavailable);
        return;
      }
      const thread = await createThreadKey(
        { classical: sessionKeys.classicalPubKey, pq: sessionKeys.pqPubKey },
        check.key,
      );
      const [sealedSubject, sealedBody] = await Promise.all([
        sealMessageText(thread.key, subject),
        sealMessageText(thread.key, body),
      ]);
      thread.key.fill(0);
      await supportMessagesApi.createThread({
        subject: sealedSubject,
        body_md: sealedBody,
        topic: draft.topic,
        user_envelope: thread.userEnvelope,
        admin_envelope: thread.adminEnvelope,
      });
      if (!live.current) return;
      setDraft(null);
      void loadThreads();
      onCountsChanged();
    } catch (err) {
      if (live.current) setError(messageOf(err));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const sendReply = async () => {
    const text = reply.trim();
    if (text === '' || busy || !open) return;
    if (!open.key) {
      setError(T.errors.notUnlocked);
      return;
    }
    setBusy(true);
    setError('');
    try {
      const sealed = await sealMessageText(open.key, reply);
      const answered = await supportMessagesApi.reply(open.detail.id, sealed);
      if (!live.current) return;
      setOpen((o) =>
        o && o.detail.id === open.detail.id
          ? {
              ...o,
              detail: { ...o.detail, last_message_at: answered.created_at },
              messages: [...o.messages, { ...answered, bodyText: reply }],
            }
          : o,
      );
      setReply('');
    } catch (err) {
      if (live.current) setError(messageOf(err));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const confirmDelete = async () => {
    if (!toDelete) return;
    setBusy(true);
    setError('');
    try {
      await supportMessagesApi.deleteThread(toDelete);
      if (!live.current) return;
      if (open?.detail.id === toDelete) closeThread();
      setToDelete(null);
      void loadThreads();
      onCountsChanged();
    } catch (err) {
      if (live.current) {
        setError(messageOf(err));
        setToDelete(null);
      }
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const markAllRead = async () => {
    setBusy(true);
    setError('');
    try {
      await accountSettingsApi.markAllNotificationsRead();
      await loadActivity();
      onCountsChanged();
    } catch (err) {
      if (live.current) setError(messageOf(err));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const composer = draft ? (
    <div className="cbn-inbox-compose">
      <div className="cbn-inbox-topics" role="group" aria-label={T.topicGroup}>
        {SUPPORT_TOPICS.map((t) => (
          <button
            key={t.value}
            type="button"
            title={t.hint}
            aria-pressed={draft.topic === t.value}
            className={`cbn-inbox-topic${draft.topic === t.value ? ' is-active' : ''}`}
            onClick={() => setDraft({ ...draft, topic: t.value })}
          >
            {t.label}
          </button>
        ))}
      </div>
      <input
        className="cbn-inbox-input"
        placeholder={T.subjectPlaceholder}
        aria-label={T.subjectPlaceholder}
        maxLength={MESSAGE_SUBJECT_MAX}
        value={draft.subject}
        onChange={(e) => setDraft({ ...draft, subject: e.target.value })}
      />
      <MarkdownComposer
        value={draft.body}
        onChange={(body) => setDraft({ ...draft, body })}
        placeholder={T.bodyPlaceholder}
        rows={16}
      />
      <p className="cbn-inbox-note" data-testid="inbox-e2e-note">
        {pinned !== '' ? (
          <>
            {T.e2eNoteStart}
            <strong>{T.e2eNoteBold}</strong>
            {T.e2eNoteEnd}
          </>
        ) : (
          T.unpinnedNote
        )}
      </p>
      <div className="cbn-inbox-actions">
        <button type="button" className="cbn-inbox-btn" onClick={() => setDraft(null)} disabled={busy}>
          {T.cancel}
        </button>
        <button
          type="button"
          className="cbn-inbox-btn cbn-inbox-btn--primary"
          onClick={() => void send()}
          disabled={busy}
        >
          {busy ? T.sending : T.send}
        </button>
      </div>
    </div>
  ) : null;

  const threadView = open ? (
    <div className="cbn-inbox-thread">
      <button type="button" className="cbn-inbox-link-btn" onClick={closeThread}>
        {T.back}
      </button>
      <h3 className="cbn-inbox-thread__subject">{open.subjectText}</h3>
      <div className="cbn-inbox-thread__messages">
        {open.messages.map((m) => (
          <MessageBubble key={m.id} message={m} />
        ))}
      </div>
      {open.detail.can_reply ? (
        <>
          <MarkdownComposer value={reply} onChange={setReply} placeholder={T.replyPlaceholder} rows={8} />
          <div className="cbn-inbox-actions">
            <button
              type="button"
              className="cbn-inbox-btn cbn-inbox-btn--danger"
              onClick={() => setToDelete(open.detail.id)}
              disabled={busy}
            >
              {T.delete}
            </button>
            <button
              type="button"
              className="cbn-inbox-btn cbn-inbox-btn--primary"
              onClick={() => void sendReply()}
              disabled={busy || reply.trim() === ''}
            >
              {busy ? T.sending : T.reply}
            </button>
          </div>
        </>
      ) : (
        <>
          <p className="cbn-inbox-muted">{open.detail.kind === 'announcement' ? T.announcement : T.closed}</p>
          <div className="cbn-inbox-actions">
            <button
              type="button"
              className="cbn-inbox-btn cbn-inbox-btn--danger"
              onClick={() => setToDelete(open.detail.id)}
              disabled={busy}
            >
              {T.delete}
            </button>
          </div>
        </>
      )}
    </div>
  ) : null;

  const threadList = (
    <div className="cbn-inbox-list">
      <button
        type="button"
        className="cbn-inbox-btn cbn-inbox-btn--primary"
        onClick={() => {
          setError('');
          setDraft({ subject: '', body: '', topic: SUPPORT_TOPICS[0]?.value ?? 'support' });
        }}
      >
        {T.newMessage}
      </button>
      {threads.length === 0 ? (
        <p className="cbn-inbox-muted">{T.noMessages}</p>
      ) : (
        threads.map((t) => (
          <button
            key={t.id}
            type="button"
            className={`cbn-inbox-item${t.unread > 0 ? ' is-unread' : ''}`}
            onClick={() => void openThread(t.id)}
            disabled={busy}
          >
            <span className="cbn-inbox-item__top">
              {t.unread > 0 ? <span className="cbn-inbox-dot" aria-hidden /> : null}
              <span className="cbn-inbox-item__subject">{t.subjectText}</span>
              <span className="cbn-inbox-tag">{t.kind === 'announcement' ? T.news : t.topic.toUpperCase()}</span>
            </span>
            {t.previewText ? <span className="cbn-inbox-item__preview">{t.previewText}</span> : null}
            <span className="cbn-inbox-muted">
              {formatMessageTime(t.last_message_at)}
              {t.status === 'closed' ? T.closedSuffix : ''}
            </span>
          </button>
        ))
      )}
    </div>
  );

  const activityList = (
    <div className="cbn-inbox-list">
      <div className="cbn-inbox-actions cbn-inbox-actions--start">
        <button
          type="button"
          className="cbn-inbox-btn"
          onClick={() => void markAllRead()}
          disabled={busy || activity.length === 0}
        >
          {T.markAllRead}
        </button>
      </div>
      {activity.length === 0 ? (
        <p className="cbn-inbox-muted">{T.nothingHere}</p>
      ) : (
        activity.map((a) => (
          <div key={a.id} className={`cbn-inbox-item cbn-inbox-item--static${a.unread ? ' is-unread' : ''}`}>
            <span className="cbn-inbox-item__top">
              {a.unread ? <span className="cbn-inbox-dot" aria-hidden /> : null}
              <span className="cbn-inbox-item__subject">
                {a.object_label_safe || titleCaseIdentifier(a.event_type)}
              </span>
            </span>
            <span className="cbn-inbox-muted">
              {titleCaseIdentifier(a.category)} · {formatMessageTime(a.created_at)}
            </span>
          </div>
        ))
      )}
    </div>
  );

  let body;
  if (tab === 'activity') body = loading ? <p className="cbn-inbox-muted">{T.loading}</p> : activityList;
  else if (loading) body = <p className="cbn-inbox-muted">{T.loading}</p>;
  else body = composer ?? threadView ?? threadList;

  return (
    <>
      <div className="cbn-inbox-tabs" role="tablist">
        {(['messages', 'activity'] as const).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`cbn-inbox-tab${tab === id ? ' is-active' : ''}`}
            onClick={() => switchTab(id)}
          >
            {id === 'messages' ? T.tabMessages : T.tabActivity}
          </button>
        ))}
      </div>
      <div className="cbn-inbox-body">
        {error ? (
          <p className="cbn-inbox-error" role="alert">
            {error}
          </p>
        ) : null}
        {body}
      </div>
      <ConfirmDialog
        open={toDelete !== null}
        title={T.deleteTitle}
        message={T.deleteMessage}
        confirmLabel={T.delete}
        danger
        busy={busy}
        onConfirm={() => void confirmDelete()}
        onClose={() => setToDelete(null)}
      />
    </>
  );
}
