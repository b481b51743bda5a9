import { hostedWebHosts } from '../../api';
import { isDesktopShell } from '../../shell';
import { CAPTCHA_MESSAGES } from './messages';

export const TURNSTILE_SCRIPT_URL = 'https://challenges.cloudflare.com/turnstile/v0/api.js?render=explicit';
/** The pages whose forms carry the bot check: a third-party script never runs beside a user's vaults. */
export const CAPTCHA_PAGES: readonly string[] = Object.freeze(['/login', '/register']);

/** Whether the page at this path may load the bot check's script. */
export function isCaptchaPage(pathname: string): boolean {
  const path = pathname.replace(/\/+$/, '') || '/';
  return CAPTCHA_PAGES.includes(path);
}
const SCRIPT_MARK = 'data-turnstile-script';

export interface TurnstileOptions {
  sitekey: string;
  theme: 'auto';
  appearance: 'always';
  retry: 'auto';
  'refresh-expired': 'auto';
  callback: (token: string) => void;
  'expired-callback': () => void;
  'error-callback': () => void;
  'timeout-callback': () => void;
  'unsupported-callback': () => void;
}

export interface TurnstileApi {
  render: (container: HTMLElement, options: TurnstileOptions) => string | undefined;
  remove: (widgetId: string) => void;
}

declare global {
  interface Window {
    turnstile?: TurnstileApi;
    __cbnTurnstileLoading?: Promise<void>;
  }
}

/** The captcha site key, a build setting; empty keeps the captcha off. */
export function captchaSiteKey(): string {
  const raw: unknown = import.meta.env?.VITE_CBN_TURNSTILE_SITE_KEY;
  return typeof raw === 'string' ? raw.trim() : '';
}

/** True only in a browser on one of the hosted web hosts. */
export function captchaApplies(): boolean {
  if (typeof window === 'undefined' || typeof document === 'undefined') return false;
  if (isDesktopShell()) return false;
  const host = window.location.hostname.toLowerCase();
  return hostedWebHosts().includes(host);
}

function awaitScript(script: HTMLScriptElement): Promise<void> {
  return new Promise((resolve, reject) => {
    script.addEventListener('load', () => resolve(), { once: true });
    script.addEventListener('error', () => reject(new Error(CAPTCHA_MESSAGES.scriptFailed)), { once: true });
  });
}

/** Loads the captcha script once for every caller; a failed load may be tried again. */
export function loadCaptchaScript(): Promise<void> {
  if (typeof window === 'undefined' || typeof document === 'undefined') {
    return Promise.reject(new Error(CAPTCHA_MESSAGES.notBrowser));
  }
  if (!isCaptchaPage(window.location.pathname)) return Promise.reject(new Error(CAPTCHA_MESSAGES.scriptFailed));
  if (window.turnstile) return Promise.resolve();
  if (window.__cbnTurnstileLoading) return window.__cbnTurnstileLoading;

  const existing = document.querySelector<HTMLScriptElement>(`script[${SCRIPT_MARK}="true"]`);
  const script = existing ?? document.createElement('script');
  if (!existing) {
    script.src = TURNSTILE_SCRIPT_URL;
    script.async = true;
    script.defer = true;
    script.setAttribute(SCRIPT_MARK, 'true');
  }
  const pending = awaitScript(script).catch((err: unknown) => {
    script.remove();
    window.__cbnTurnstileLoading = undefined;
    throw err;
  });
  window.__cbnTurnstileLoading = pending;
  if (!existing) document.head.appendChild(script);
  return pending;
}
