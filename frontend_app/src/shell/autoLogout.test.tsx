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

  it('waits for unsaved edits to be saved before signing out', () => {
    const logout = vi.fn();
    const stop = startAutoLogout(MINUTE, logout);
    markUnsaved('editor');
    vi.advanceTimersByTime(5 * MINUTE);
    expect(logout).not.toHaveBeenCalled();
    clearUnsaved('editor');
    expect(logout).toHaveBeenCalledOnce();
    stop();
  });

  it('input while a sign-out waits on unsaved edits starts the countdown afresh', () => {
    const logout = vi.fn();
    const stop = startAutoLogout(MINUTE, logout);
    markUnsaved('editor');
    vi.advanceTimersByTime(MINUTE);
    window.dispatchEvent(new Event('keydown'));
    clearUnsaved('editor');
    expect(logout).not.toHaveBeenCalled();
    vi.advanceTimersByTime(MINUTE);
    expect(logout).toHaveBeenCalledOnce();
    stop();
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
