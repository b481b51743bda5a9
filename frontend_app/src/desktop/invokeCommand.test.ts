import { afterEach, describe, expect, it, vi } from 'vitest';
import { CommandError, DESKTOP_UNAVAILABLE, invokeCommand } from './invokeCommand';
import { getLocalVaultBlob, saveLocalVaultBlob, updateLocalVaultMeta } from './localVaultStore';
import { saveExportFileCommand } from './saveExportFileCommand';
import { ssoWait } from './ssoBridge';

type Invoke = (command: string, payload?: unknown, headers?: Record<string, string>) => Promise<unknown>;

function installBridge(invoke: Invoke, invokeBytes?: Invoke) {
  const spy = vi.fn(invoke);
  window.__CBN_DESKTOP__ = { invoke: spy, invokeBytes, setZoom: vi.fn(), readClipboardImage: vi.fn() };
  return spy;
}

afterEach(() => {
  delete window.__CBN_DESKTOP__;
});

describe('invokeCommand', () => {
  it('fails with a clear error outside the desktop host', async () => {
    await expect(invokeCommand('list_local_vaults')).rejects.toThrow(DESKTOP_UNAVAILABLE);
  });

  it('passes the host error text through unchanged', async () => {
    installBridge(() => Promise.reject('Not found: vault abc'));
    const err = await invokeCommand('get_local_vault_detail', { id: 'abc' }).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(CommandError);
    expect((err as Error).message).toBe('Not found: vault abc');
  });

  it('sends camelCase arguments, with byte arrays as they are for the bridge to write', async () => {
    const spy = installBridge(async () => null);
    await saveLocalVaultBlob('v1', new Uint8Array([1, 2, 250]));
    await updateLocalVaultMeta('v1', { maxVersions: 5, vaultNoteEncrypted: null });
    await ssoWait(43123);
    expect(spy.mock.calls).toEqual([
      ['save_local_vault_blob', { id: 'v1', blob: new Uint8Array([1, 2, 250]) }],
      ['update_local_vault_meta', { id: 'v1', maxVersions: 5, vaultNoteEncrypted: null }],
      ['sso_wait', { port: 43123 }],
    ]);
  });

  it('reads a blob answer as the bridge gives it: bytes, or numbers from a bridge without invokeBytes', async () => {
    const bytes = new Uint8Array([0, 7, 255]);
    const invokeBytes = vi.fn(async () => bytes);
    installBridge(async () => {
      throw new Error('invoke is not the road for a blob');
    }, invokeBytes);
    expect(await getLocalVaultBlob('v1')).toBe(bytes);
    expect(invokeBytes).toHaveBeenCalledWith('get_local_vault_blob', { id: 'v1' });

    installBridge(async () => [0, 7, 255]);
    expect(Array.from(await getLocalVaultBlob('v1'))).toEqual([0, 7, 255]);
  });

  it('refuses a blob answer that is not a byte array, and passes the host error through', async () => {
    const cases: [string, Invoke][] = [
      ['a number out of range', async () => [1, 256]],
      ['a record', async () => ({ blob: [1] })],
    ];
    for (const [label, answer] of cases) {
      installBridge(answer, answer);
      await expect(getLocalVaultBlob('v1'), label).rejects.toThrow('Invalid: expected a byte array');
    }
    installBridge(
      async () => null,
      () => Promise.reject('Not found: blob for vault v1'),
    );
    await expect(getLocalVaultBlob('v1')).rejects.toThrow(new CommandError('Not found: blob for vault v1'));
  });
});

describe('saveExportFileCommand', () => {
  it('sends the raw bytes with the UTF-8 name in Base64', async () => {
    const spy = installBridge(async () => '/home/u/Карта.cbnvault');
    const body = new Uint8Array([9, 8, 7]);
    await expect(saveExportFileCommand(body, 'Карта é.cbnvault')).resolves.toBe('/home/u/Карта.cbnvault');
    const [command, payload, headers] = spy.mock.calls[0]!;
    expect(command).toBe('save_export_file');
    expect(payload).toBe(body);
    const name = new TextDecoder().decode(Uint8Array.from(atob(headers!['x-file-name']!), (c) => c.charCodeAt(0)));
    expect(name).toBe('Карта é.cbnvault');
  });
});
