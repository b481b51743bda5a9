import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PRELOAD_RELOAD_FLAG } from './storageKeys';

// Fresh modules per test: the reload helper asks at most once per page.
async function install() {
  vi.resetModules();
  const unsaved = await import('./unsavedWork');
  const { installPreloadErrorReload } = await import('./preloadErrorReload');
  const reload = vi.fn();
  const uninstall = installPreloadErrorReload(reload);
  return { reload, uninstall, unsaved };
}

function failLazyLoad(): Event {
  const event = new Event('vite:preloadError', { cancelable: true });
  window.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  vi.useFakeTimers();
  sessionStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe('reload after a failed lazy load', () => {
  it('reloads once and sets the flag', async () => {
    const { reload, uninstall } = await install();
    const event = failLazyLoad();
    expect(reload).toHaveBeenCalledOnce();
    expect(event.defaultPrevented).toBe(true);
    expect(sessionStorage.getItem(PRELOAD_RELOAD_FLAG)).toBe('1');
    uninstall();
  });

  it('does nothing within 15 seconds of an automatic reload, and reloads again after', async () => {
    sessionStorage.setItem(PRELOAD_RELOAD_FLAG, '1');
    const { reload, uninstall } = await install();
    const event = failLazyLoad();
    failLazyLoad();
    expect(reload).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
    vi.advanceTimersByTime(14_999);
    expect(sessionStorage.getItem(PRELOAD_RELOAD_FLAG)).toBe('1');
    vi.advanceTimersByTime(1);
    expect(sessionStorage.getItem(PRELOAD_RELOAD_FLAG)).toBeNull();
    failLazyLoad();
    expect(reload).toHaveBeenCalledOnce();
    uninstall();
  });

  it('waits for unsaved edits, letting the page see the failure meanwhile', async () => {
    const { reload, uninstall, unsaved } = await install();
    unsaved.markUnsaved('editor');
    const event = failLazyLoad();
    expect(event.defaultPrevented).toBe(false);
    expect(reload).not.toHaveBeenCalled();
    unsaved.clearUnsaved('editor');
    expect(reload).toHaveBeenCalledOnce();
    uninstall();
  });

  it('never reloads when session storage is unusable, so it cannot loop', async () => {
    const spy = vi.spyOn(window, 'sessionStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const { reload, uninstall } = await install();
    failLazyLoad();
    expect(reload).not.toHaveBeenCalled();
    spy.mockRestore();
    uninstall();
  });
});
