import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startAutoLogout, useAutoLogout } from './autoLogout';
import { useAuthStore } from './stores/authStore';
import { useThemeStore } from './stores/themeStore';
import { clearUnsaved, markUnsaved } from './unsavedWork';

const MINUTE = 60_000;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  clearUnsaved('editor');
});

describe('startAutoLogout', () => {
  it('signs out after the full timeout without input', () => {
    const logout = vi.fn();
    const stop = startAutoLogout(MINUTE, logout);
    vi.advanceTimersByTime(MINUTE - 1);
    expect(logout).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(logout).toHaveBeenCalledOnce();
    stop();
  });

  it.each(['mousemove', 'mousedown', 'keydown', 'scroll', 'touchstart', 'visibilitychange'])(
    '%s restarts the full timeout',
    (name) => {
      const logout = vi.fn();
      const stop = startAutoLogout(MINUTE, logout);
      vi.advanceTimersByTime(MINUTE - 10);
      (name === 'visibilitychange' ? document : window).dispatchEvent(new Event(name));
      vi.advanceTimersByTime(MINUTE - 10);
      expect(logout).not.toHaveBeenCalled();
      vi.advanceTimersByTime(10);
      expect(logout).toHaveBeenCalledOnce();
      stop();
    },
  );

  it('stops for good when stopped', () => {
    const logout = vi.fn();
    startAutoLogout(MINUTE, logout)();
    window.dispatchEvent(new Event('keydown'));
    vi.advanceTimersByTime(10 * MINUTE);
    expect(logout).not.toHaveBeenCalled();
  });
});

describe('auto-logout with unsaved work', () => {
  const GRACE = 10_000;
  const never = () => new Promise<never>(() => {});
  type Step = 'stored' | 'refused' | 'throws' | 'hangs';
  const run = (step: Step, result: boolean) =>
    step === 'stored' || step === 'refused'
      ? () => Promise.resolve(result)
      : step === 'throws'
        ? () => Promise.reject(new Error('Failed to fetch'))
        : never;

  it.each([
    // save, park, whether the park is tried, when the session ends after the timeout
    { save: 'stored', park: 'stored', parked: false, endsAfter: 0 },
    { save: 'refused', park: 'stored', parked: true, endsAfter: 0 },
    { save: 'throws', park: 'stored', parked: true, endsAfter: 0 },
    { save: 'hangs', park: 'stored', parked: true, endsAfter: GRACE },
    { save: 'throws', park: 'throws', parked: true, endsAfter: 0 },
    { save: 'hangs', park: 'hangs', parked: true, endsAfter: 2 * GRACE },
  ] as const)(
    'save $save, park $park: signs out $endsAfter ms after the timeout',
    async ({ save, park, parked, endsAfter }) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const logout = vi.fn();
      const handlers = {
        save: vi.fn(run(save, save === 'stored')),
        park: vi.fn(async () => void (await run(park, true)())),
      };
      markUnsaved('editor', handlers);
      const stop = startAutoLogout(MINUTE, logout, GRACE);
      await vi.advanceTimersByTimeAsync(MINUTE);
      expect(handlers.save).toHaveBeenCalledOnce();
      if (endsAfter > 0) {
        await vi.advanceTimersByTimeAsync(endsAfter - 1);
        expect(logout).not.toHaveBeenCalled();
        await vi.advanceTimersByTimeAsync(1);
      }
      expect(handlers.park).toHaveBeenCalledTimes(parked ? 1 : 0);
      expect(logout).toHaveBeenCalledOnce();
      stop();
      vi.mocked(console.error).mockRestore();
    },
  );

  it('a mark without handlers does not hold the session open', async () => {
    const logout = vi.fn();
    markUnsaved('editor');
    const stop = startAutoLogout(MINUTE, logout, GRACE);
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(logout).toHaveBeenCalledOnce();
    stop();
  });

  it('once due, neither input nor a rebuilt countdown (a save may renew the token) stops the sign-out', async () => {
    const logout = vi.fn();
    let store!: (stored: boolean) => void;
    markUnsaved('editor', {
      save: () => new Promise<boolean>((resolve) => (store = resolve)),
      park: vi.fn(async () => {}),
    });
    const stop = startAutoLogout(MINUTE, logout, GRACE);
    await vi.advanceTimersByTimeAsync(MINUTE);
    window.dispatchEvent(new Event('keydown'));
    stop();
    store(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(logout).toHaveBeenCalledOnce();
  });
});

function Probe() {
  useAutoLogout();
  return null;
}

describe('useAutoLogout', () => {
  beforeEach(() => {
    localStorage.clear();
    useAuthStore.setState({ accessToken: null, refreshToken: null, username: null, sessionKeys: null });
    useThemeStore.setState({ autoLogoutMinutes: null });
  });

  it('is off without a setting, and off without a session', () => {
    useAuthStore.getState().setTokens('a', 'r', 'ann');
    const view = render(<Probe />);
    vi.advanceTimersByTime(2000 * MINUTE);
    expect(useAuthStore.getState().accessToken).toBe('a');
    act(() => {
      useAuthStore.setState({ accessToken: null });
      useThemeStore.getState().setAutoLogoutMinutes(1);
    });
    vi.advanceTimersByTime(2 * MINUTE);
    expect(useAuthStore.getState().username).toBe('ann');
    view.unmount();
  });

  it('signs out after the chosen minutes, and a renewed token restarts the countdown', () => {
    useThemeStore.getState().setAutoLogoutMinutes(1);
    useAuthStore.getState().setTokens('a', 'r', 'ann');
    const view = render(<Probe />);
    vi.advanceTimersByTime(40_000);
    act(() => useAuthStore.getState().setAccessToken('renewed'));
    vi.advanceTimersByTime(40_000);
    expect(useAuthStore.getState().accessToken).toBe('renewed');
    act(() => {
      vi.advanceTimersByTime(20_000);
    });
    expect(useAuthStore.getState()).toMatchObject({ accessToken: null, refreshToken: null, username: null });
    view.unmount();
  });
});
