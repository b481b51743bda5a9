import { useRef, useState, type FormEvent } from 'react';
import { useLocation } from 'react-router-dom';
import { feedbackApi } from '../api';
import { wholeByteSize } from '../shared';
import { useAuthStore } from '../shell';
import { emailValid, FEEDBACK_FILE_LIMIT, routePatternOf, takeFeedbackFiles } from './settingsRules';
import { ErrorLine, errorText, SettingsSection } from './SettingsSection';

export const SUPPORT_EMAIL: string = __CBN_SUPPORT_EMAIL__;

export function HelpTab({ serviceAccount }: { serviceAccount: boolean }) {
  const username = useAuthStore((s) => s.username);
  const location = useLocation();
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [message, setMessage] = useState('');
  const [files, setFiles] = useState<File[]>([]);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const [sent, setSent] = useState(false);
  const picker = useRef<HTMLInputElement>(null);

  const validEmail = emailValid(email);
  const canSend = message.trim() !== '' && validEmail && !sending;

  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSend) return;
    setError('');
    setSending(true);
    const fields = {
      name: name.trim() || username?.trim() || undefined,
      email: email.trim() || undefined,
      message: message.trim(),
      // The route, never the ids in it.
      page_url: `${window.location.origin}${routePatternOf(location.pathname)}`,
    };
    try {
      if (serviceAccount) await feedbackApi.submitAuthenticated(fields, files);
      else await feedbackApi.submit(fields);
      setMessage('');
      setFiles([]);
      setSent(true);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSending(false);
    }
  };

  if (sent) {
    return (
      <div className="cbn-settings-tab">
        <p>Thanks — we have got your message and will reply by email. 🎉</p>
        <p className="cbn-settings-muted">We read every message.</p>
        <button type="button" className="cbn-btn cbn-btn--ghost" onClick={() => setSent(false)}>
          Send another message
        </button>
      </div>
    );
  }

  return (
    <div className="cbn-settings-tab">
      <SettingsSection title="Getting help">
        <p>Send us a message and we will get back to you by email, usually within one working day.</p>
        <p className="cbn-settings-secondary">
          Your vaults are encrypted on your device, so support cannot read a map or recover a lost vault password —
          please do not include one in a message.
        </p>
      </SettingsSection>
      <SettingsSection title="Send us a message">
        <form onSubmit={send} className="cbn-settings-form">
          <p>Run into an issue or have an idea to make Cobaltnest better? Tell us with as much detail as you can.</p>
          <ErrorLine text={error} />
          <div className="cbn-settings-grid">
            <label className="cbn-settings-field">
              <span>Email (optional)</span>
              <input
                className="cbn-settings-input"
                type="email"
                autoComplete="email"
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            </label>
            <label className="cbn-settings-field">
              <span>Name (optional)</span>
              <input
                className="cbn-settings-input"
                autoComplete="name"
                value={name}
                onChange={(e) => setName(e.target.value)}
              />
            </label>
          </div>
          <label className="cbn-settings-field">
            <span>What&apos;s on your mind?</span>
            <textarea
              className="cbn-settings-input cbn-settings-textarea"
              rows={6}
              value={message}
              onChange={(e) => setMessage(e.target.value)}
            />
          </label>
          {!validEmail ? <p className="cbn-settings-hint">Enter a valid email address or leave it empty.</p> : null}
          {serviceAccount ? (
            <>
              {files.length > 0 ? (
                <ul className="cbn-settings-files">
                  {files.map((file, index) => (
                    <li key={`${file.name}-${index}`}>
                      {`${file.name} · ${wholeByteSize(file.size)}`}
                      <button
                        type="button"
                        className="cbn-icon-btn"
                        title="Remove"
                        aria-label={`Remove ${file.name}`}
                        onClick={() => setFiles((list) => list.filter((_, i) => i !== index))}
                      >
                        ✕
                      </button>
                    </li>
                  ))}
                </ul>
              ) : null}
              <input
                ref={picker}
                type="file"
                hidden
                multiple
                accept="image/*,application/pdf,text/plain"
                data-testid="feedback-files"
                onChange={(e) => {
                  setError('');
                  const taken = takeFeedbackFiles(files, Array.from(e.target.files ?? []));
                  setFiles(taken.files);
                  if (taken.message) setError(taken.message);
                  e.target.value = '';
                }}
              />
              <button
                type="button"
                className="cbn-btn cbn-btn--ghost cbn-btn--sm"
                disabled={files.length >= FEEDBACK_FILE_LIMIT}
                onClick={() => picker.current?.click()}
              >
                Attach screenshot or file
              </button>
              <p className="cbn-settings-muted">{`Up to ${FEEDBACK_FILE_LIMIT} files · images, PDF, or text · 5MB each.`}</p>
            </>
          ) : null}
          <div className="cbn-settings-row cbn-settings-row--end">
            <button type="submit" className="cbn-btn cbn-btn--primary" disabled={!canSend}>
              {sending ? 'Sending…' : 'Send message'}
            </button>
          </div>
        </form>
      </SettingsSection>
      <SettingsSection title="Other ways to reach us">
        <p>Prefer writing directly? Our inbox is open.</p>
        <a className="cbn-btn cbn-btn--ghost cbn-btn--block" href={`mailto:${SUPPORT_EMAIL}`}>
          {`Email ${SUPPORT_EMAIL}`}
        </a>
      </SettingsSection>
    </div>
  );
}
