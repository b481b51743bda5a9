import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DesktopBridge } from '../desktop';
import { AppShell } from './AppShell';
import { useInterfaceStore, useModeStore, useThemeStore } from '../shell';

function fakeBridge(setZoom: DesktopBridge['setZoom']): DesktopBridge {
  return { invoke: async () => null, setZoom, readClipboardImage: async () => null };
}

async function renderShell() {
  const view = render(<AppShell />);
  await screen.findByRole('heading', { name: 'Sign in' });
  return view;
}

beforeEach(() => {
  localStorage.clear();
  window.history.replaceState(null, '', '/');
  useInterfaceStore.setState({ interfaceScale: 1 });
  useModeStore.setState({ mode: null });
  useThemeStore.setState({ mode: 'dark', primaryColor: '#6366f1', canvasColor: null });
});
afterEach(() => {
  delete window.__CBN_DESKTOP__;
  document.documentElement.className = '';
  document.documentElement.removeAttribute('style');
});

describe('AppShell', () => {
  it('inside the desktop host zooms at start and on every scale change, and forces the server mode', async () => {
    const setZoom = vi.fn(async (_scale: number) => {});
    window.__CBN_DESKTOP__ = fakeBridge(setZoom);
    useModeStore.setState({ mode: 'local' });
    const view = await renderShell();
    act(() => useInterfaceStore.getState().setInterfaceScale(1.75));
    expect(setZoom.mock.calls.map(([scale]) => scale)).toEqual([1, 1.75]);
    expect(useModeStore.getState().mode).toBe('server');
    view.unmount();
  });

  it.each([
    ['rejects', () => Promise.reject(new Error('no web view'))],
    [
      'throws',
      () => {
        throw new Error('bridge gone');
      },
    ],
  ])('keeps running when the zoom %s', async (_name, setZoom) => {
    window.__CBN_DESKTOP__ = fakeBridge(setZoom as DesktopBridge['setZoom']);
    const view = await renderShell();
    act(() => useInterfaceStore.getState().setInterfaceScale(2));
    expect(screen.getByRole('heading', { name: 'Sign in' })).toBeTruthy();
    view.unmount();
  });

  it('paints theme changes on the root, keeping the class "dark"', async () => {
    document.documentElement.className = 'dark';
    document.documentElement.style.setProperty('color-scheme', 'dark');
    const view = await renderShell();
    const root = document.documentElement;
    act(() => {
      useThemeStore.getState().setMode('light');
      useThemeStore.getState().setPrimaryColor('#0ea5e9');
      useThemeStore.getState().setCanvasColor('#f1f5f9');
    });
    expect(root.className).toBe('dark light');
    // the browser's own controls must be drawn light too
    expect(root.style.getPropertyValue('color-scheme')).toBe('light');
    // #0ea5e9 less 25 per channel, floored at 0.
    expect(root.style.getPropertyValue('--accent-hover')).toBe('#008cd0');
    expect(root.style.getPropertyValue('--mm-node-fill')).toBe('#fafbfd');
    act(() => {
      useThemeStore.getState().setMode('dark');
      useThemeStore.getState().setCanvasColor(null);
    });
    expect(root.className).toBe('dark');
    expect(root.style.getPropertyValue('color-scheme')).toBe('dark');
    expect(root.style.getPropertyValue('--mm-node-fill')).toBe('');
    view.unmount();
  });
});
