import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DOWNLOAD_CLICK_DELAY_MS, DOWNLOAD_URL_LIFETIME_MS, saveExportFile } from './saveExportFile';

afterEach(() => {
  delete window.__CBN_DESKTOP__;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function installBridge(answer: () => Promise<unknown>) {
  const invoke = vi.fn((_c: string, _p?: unknown, _h?: Record<string, string>) => answer());
  window.__CBN_DESKTOP__ = { invoke, setZoom: vi.fn(), readClipboardImage: vi.fn() };
  return invoke;
}

const decodeName = (b64: string) => new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));

describe('saveExportFile in the desktop host', () => {
  it('sends the bytes raw with the Base64 UTF-8 name and answers the saved path', async () => {
    const invoke = installBridge(async () => '/home/u/Résumé.md');
    const outcome = await saveExportFile(new Blob(['# hi']), 'Résumé.md');
    expect(outcome).toEqual({ status: 'saved', path: '/home/u/Résumé.md' });
    const [command, body, headers] = invoke.mock.calls[0]!;
    expect(command).toBe('save_export_file');
    expect(new TextDecoder().decode(body as Uint8Array)).toBe('# hi');
    expect(decodeName(headers!['x-file-name']!)).toBe('Résumé.md');
  });

  it('answers cancelled when the dialog is dismissed, and passes a failed write on', async () => {
    installBridge(async () => null);
    await expect(saveExportFile(new Blob(['x']), 'a.md')).resolves.toEqual({ status: 'cancelled' });
    installBridge(() => Promise.reject('could not write /ro/a.md: Permission denied'));
    await expect(saveExportFile(new Blob(['x']), 'a.md')).rejects.toThrow(
      'could not write /ro/a.md: Permission denied',
    );
  });
});

describe('saveExportFile in a browser', () => {
  let clicks: { href: string; download: string; inPage: boolean }[];
  beforeEach(() => {
    vi.useFakeTimers();
    clicks = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ href: this.href, download: this.download, inPage: document.body.contains(this) });
    });
  });

  it('clicks a hidden download link 50 ms later, removes it, and revokes the address 10 s after the click', async () => {
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: vi.fn(() => 'blob:http://app/1'), revokeObjectURL: revoke });
    const saved = saveExportFile(new Blob(['x']), 'map.cbnvault');
    await vi.advanceTimersByTimeAsync(DOWNLOAD_CLICK_DELAY_MS - 1);
    expect(clicks).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await expect(saved).resolves.toEqual({ status: 'downloaded' });
    expect(clicks).toEqual([{ href: 'blob:http://app/1', download: 'map.cbnvault', inPage: true }]);
    expect(document.querySelector('a[download]')).toBeNull();
    await vi.advanceTimersByTimeAsync(DOWNLOAD_URL_LIFETIME_MS - 1);
    expect(revoke).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(revoke).toHaveBeenCalledWith('blob:http://app/1');
  });

  it('falls back to a data URL when no object address can be made', async () => {
    Object.assign(URL, {
      createObjectURL: vi.fn(() => {
        throw new Error('no blob URLs here');
      }),
      revokeObjectURL: vi.fn(),
    });
    const saved = saveExportFile(new Blob(['hi'], { type: 'text/markdown' }), 'n.md');
    await vi.waitFor(async () => {
      await vi.advanceTimersByTimeAsync(DOWNLOAD_CLICK_DELAY_MS);
      expect(clicks).toHaveLength(1);
    });
    await expect(saved).resolves.toEqual({ status: 'downloaded' });
    expect(clicks[0]).toMatchObject({ href: 'data:text/markdown;base64,aGk=', download: 'n.md' });
  });
});
