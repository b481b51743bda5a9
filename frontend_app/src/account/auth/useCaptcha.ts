import { useCallback, useEffect, useRef, useState } from 'react';
import { useLatest } from '../../shared';
import { loadCaptchaScript as defaultLoadScript } from './captchaLoader';
import type { CaptchaState } from './captchaState';
import { CAPTCHA_MESSAGES } from './messages';

export interface CaptchaOptions {
  active: boolean;
  siteKey: string;
  /** Sets the page's error line (the challenge reports some failures there). */
  setError: (message: string) => void;
  loadScript?: () => Promise<void>;
}

export interface Captcha {
  state: CaptchaState;
  answer: string;
  status: string;
  /** Changes on every reset, so the page gives the widget a fresh container. */
  renderCount: number;
  holdContainer: (element: HTMLDivElement | null) => void;
  reset: (status?: string) => void;
}

/** The registration page's bot check: loads, renders and tracks one widget. */
export function useCaptcha({ active, siteKey, setError, loadScript = defaultLoadScript }: CaptchaOptions): Captcha {
  const [state, setState] = useState<CaptchaState>(active ? 'loading' : 'idle');
  const [answer, setAnswer] = useState('');
  const [status, setStatus] = useState('');
  const [renderCount, setRenderCount] = useState(0);
  const [container, setContainer] = useState<HTMLDivElement | null>(null);
  const widgetRef = useRef<string | null>(null);
  const answerRef = useRef('');
  const statusRef = useRef('');
  const setErrorRef = useLatest(setError);

  const showStatus = useCallback((text: string) => {
    statusRef.current = text;
    setStatus(text);
  }, []);

  const removeWidget = useCallback(() => {
    const id = widgetRef.current;
    widgetRef.current = null;
    if (id !== null) {
      try {
        window.turnstile?.remove(id);
      } catch {
        // the widget is gone already
      }
    }
  }, []);

  // A callback that drops an answer we had leaves the check waiting again.
  const dropAnswer = useCallback(
    (next: CaptchaState, text: string) => {
      const had = answerRef.current !== '';
      answerRef.current = '';
      setAnswer('');
      showStatus(text);
      setState(had ? 'loading' : next);
    },
    [showStatus],
  );

  // Each new widget (the check turned on, a new container, a reset) loads afresh.
  const [loadingFor, setLoadingFor] = useState({ active, container, renderCount });
  if (loadingFor.active !== active || loadingFor.container !== container || loadingFor.renderCount !== renderCount) {
    setLoadingFor({ active, container, renderCount });
    if (active && container) setState('loading');
  }

  useEffect(() => {
    if (!active || !container) return undefined;
    let live = true;
    loadScript()
      .then(() => {
        if (!live) return;
        removeWidget();
        const api = window.turnstile;
        if (!api) throw new Error(CAPTCHA_MESSAGES.scriptFailed);
        const id = api.render(container, {
          sitekey: siteKey,
          theme: 'auto',
          appearance: 'always',
          retry: 'auto',
          'refresh-expired': 'auto',
          callback: (token) => {
            if (!live) return;
            answerRef.current = token;
            setAnswer(token);
            showStatus(CAPTCHA_MESSAGES.complete);
            setState('verified');
            setErrorRef.current('');
          },
          'expired-callback': () => live && dropAnswer('ready', CAPTCHA_MESSAGES.expired),
          'error-callback': () => {
            if (!live) return;
            dropAnswer('error', CAPTCHA_MESSAGES.errorStatus);
            setErrorRef.current(CAPTCHA_MESSAGES.errorLine);
          },
          'timeout-callback': () => live && dropAnswer('ready', CAPTCHA_MESSAGES.timeout),
          'unsupported-callback': () => live && dropAnswer('error', CAPTCHA_MESSAGES.unsupported),
        });
        widgetRef.current = id ?? null;
        // A callback may already have settled the widget during render.
        setState((current) => (current === 'loading' && answerRef.current === '' ? 'ready' : current));
        if (statusRef.current === '') showStatus(CAPTCHA_MESSAGES.rendered);
      })
      .catch((err: unknown) => {
        if (!live) return;
        setState('error');
        showStatus(CAPTCHA_MESSAGES.loadFailedStatus);
        setErrorRef.current(err instanceof Error && err.message ? err.message : CAPTCHA_MESSAGES.loadFailedLine);
      });
    return () => {
      live = false;
      removeWidget();
    };
  }, [active, container, siteKey, renderCount, loadScript, removeWidget, dropAnswer, showStatus, setErrorRef]);

  const reset = useCallback(
    (text: string = CAPTCHA_MESSAGES.reset) => {
      answerRef.current = '';
      setAnswer('');
      removeWidget();
      setState(active ? 'loading' : 'idle');
      showStatus(text);
      setRenderCount((n) => n + 1);
    },
    [active, removeWidget, showStatus],
  );

  return { state, answer, status, renderCount, holdContainer: setContainer, reset };
}
