import { useEffect, useRef, useState, type FormEvent } from 'react';
import { MessageSquare, X } from 'lucide-react';
import { feedbackApi } from '../../api';
import { routePatternOf } from '../../shell';
import { captchaApplies, captchaSiteKey } from './captchaLoader';
import { useCaptcha } from './useCaptcha';
import './auth.css';

/** How long the thank-you stays before the panel closes. */
export const THANKS_MS = 4500;
export const FEEDBACK_MAX_CHARS = 4000;

export function FeedbackWidget() {
  const [open, setOpen] = useState(false);
  const [message, setMessage] = useState('');
  const [email, setEmail] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState('');
  const [siteKey] = useState(captchaSiteKey);
  const [checkActive] = useState(() => captchaApplies() && siteKey !== '');
  // The container is a callback ref: kept apart, so reading the rest in render reads no ref.
  const { holdContainer, ...captcha } = useCaptcha({ active: checkActive && open, siteKey, setError });
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  useEffect(() => {
    if (!sent) return;
    const timer = window.setTimeout(() => {
      setOpen(false);
      setSent(false);
      setMessage('');
      setEmail('');
    }, THANKS_MS);
    return () => window.clearTimeout(timer);
  }, [sent]);

  const send = async (event: FormEvent) => {
    event.preventDefault();
    const text = message.trim();
    if (text === '' || sending) return;
    setError('');
    if (checkActive && captcha.answer === '') return setError('Please complete the verification check first.');
    setSending(true);
    try {
      await feedbackApi.submit({
        message: text,
        subject: 'App feedback (pre-login)',
        ...(email.trim() ? { email: email.trim() } : {}),
        // The route, never a query that could carry a return path with an id.
        page_url: `${window.location.origin}${routePatternOf(window.location.pathname)}`,
        ...(captcha.answer ? { turnstile_token: captcha.answer } : {}),
      });
      if (checkActive) captcha.reset();
      setSent(true);
    } catch {
      if (checkActive) captcha.reset();
      setError('Failed to send. Please try again.');
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="cbn-feedback" ref={root}>
      {open ? (
        <div className="cbn-feedback__panel" role="dialog" aria-label="Feedback">
          <div className="cbn-feedback__head">
            <h2>Share your thoughts</h2>
            <button type="button" className="cbn-icon-btn" aria-label="Close feedback" onClick={() => setOpen(false)}>
              <X size={16} />
            </button>
          </div>
          {sent ? (
            <p>✓ Thank you — genuinely appreciated.</p>
          ) : (
            <form onSubmit={send} className="cbn-rotation">
              <p className="cbn-feedback__note">
                No analytics, no fingerprinting — this form is our only way to hear from you.
                {checkActive ? ' A privacy-preserving bot check (Cloudflare Turnstile) runs on submit.' : ''} Anonymous,
                voluntary, and genuinely appreciated.
              </p>
              <textarea
                className="cbn-feedback__field"
                placeholder="What's on your mind?"
                rows={4}
                maxLength={FEEDBACK_MAX_CHARS}
                required
                value={message}
                onChange={(e) => setMessage(e.target.value)}
              />
              <input
                className="cbn-feedback__field"
                type="email"
                placeholder="Email (optional — for follow-up only)"
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
              {checkActive ? <div key={captcha.renderCount} ref={holdContainer} /> : null}
              {captcha.state === 'error' && checkActive ? (
                <p className="cbn-feedback__error">
                  Verification failed to load. Retry the challenge, or allow this site if strict tracking protection is
                  enabled.
                </p>
              ) : null}
              {error ? (
                <p className="cbn-feedback__error" role="alert">
                  {error}
                </p>
              ) : null}
              <button type="submit" className="cbn-btn cbn-btn--primary" disabled={sending || message.trim() === ''}>
                {sending ? 'Sending…' : 'Send'}
              </button>
            </form>
          )}
        </div>
      ) : null}
      <button
        type="button"
        className="cbn-feedback__toggle"
        aria-label="Leave feedback"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <MessageSquare size={16} aria-hidden="true" />
        Feedback
      </button>
    </div>
  );
}
