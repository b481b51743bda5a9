import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  captchaApplies,
  isCaptchaPage,
  loadCaptchaScript,
  TURNSTILE_SCRIPT_URL,
  type TurnstileApi,
} from './captchaLoader';
import { CAPTCHA_MESSAGES } from './messages';

const scripts = () => Array.from(document.querySelectorAll<HTMLScriptElement>('script[data-turnstile-script="true"]'));

beforeEach(() => history.replaceState(null, '', '/login'));

afterEach(() => {
  for (const s of scripts()) s.remove();
  delete window.turnstile;
  delete window.__cbnTurnstileLoading;
  delete window.__CBN_DESKTOP__;
});

describe('loadCaptchaScript', () => {
  it('loads nothing outside the sign-in pages', async () => {
    expect(['/login', '/register', '/register/'].map(isCaptchaPage)).toEqual([true, true, true]);
    expect(['/vaults', '/vaults/1', '/shared/x', '/'].map(isCaptchaPage)).toEqual([false, false, false, false]);
    history.replaceState(null, '', '/vaults');
    await expect(loadCaptchaScript()).rejects.toThrow();
    expect(scripts()).toHaveLength(0);
  });

  it('adds one marked, asynchronous script for every caller and settles them all on load', async () => {
    const first = loadCaptchaScript();
    const second = loadCaptchaScript();
    expect(second).toBe(first);
    const [script, extra] = scripts();
    expect(extra).toBeUndefined();
    expect(script!.src).toBe(TURNSTILE_SCRIPT_URL);
    expect(script!.async && script!.defer).toBe(true);
    script!.dispatchEvent(new Event('load'));
    await expect(Promise.all([first, second])).resolves.toBeDefined();
  });

  it('answers at once when the captcha is already present', async () => {
    window.turnstile = {} as TurnstileApi;
    await loadCaptchaScript();
    expect(scripts()).toHaveLength(0);
  });

  it('awaits a marked script already on the page instead of adding another', async () => {
    const existing = document.createElement('script');
    existing.setAttribute('data-turnstile-script', 'true');
    document.head.appendChild(existing);
    const pending = loadCaptchaScript();
    expect(scripts()).toHaveLength(1);
    existing.dispatchEvent(new Event('load'));
    await pending;
  });

  it('a failed load removes the script and lets a later call try again', async () => {
    const pending = loadCaptchaScript();
    scripts()[0]!.dispatchEvent(new Event('error'));
    await expect(pending).rejects.toThrow(CAPTCHA_MESSAGES.scriptFailed);
    expect(scripts()).toHaveLength(0);
    const retry = loadCaptchaScript();
    expect(retry).not.toBe(pending);
    expect(scripts()).toHaveLength(1);
    scripts()[0]!.dispatchEvent(new Event('load'));
    await retry;
  });
});

describe('captchaApplies', () => {
  it('is off on hosts that are not the hosted web app and inside the desktop host', () => {
    // jsdom serves the tests from localhost.
    expect(captchaApplies()).toBe(false);
    window.__CBN_DESKTOP__ = {} as NonNullable<typeof window.__CBN_DESKTOP__>;
    expect(captchaApplies()).toBe(false);
  });
});
