import { afterEach, describe, expect, it, vi } from 'vitest';
import { jsonWithByteArray } from './byteList';
import { CommandError } from './commandError';
import { DESKTOP_UNAVAILABLE, invokeCommand } from './invokeCommand';
import { getLocalVaultBlob, saveLocalVaultBlob, updateLocalVaultMeta } from './localVaultStore';
import { saveExportFileCommand } from './saveExportFileCommand';
import { ssoWait } from './ssoBridge';

function installBridge(
  invoke: (command: string, payload?: unknown, headers?: Record<string, string>) => Promise<unknown>,
) {
  const spy = vi.fn(invoke);
  window.__CBN_DESKTOP__ = { invoke: spy, setZoom: vi.fn(), readClipboardImage: vi.fn() };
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

  it('sends camelCase arguments and byte arrays as numbers, and reads number arrays back as bytes', async () => {
    const spy = installBridge(async (command) => (command === 'get_local_vault_blob' ? [0, 7, 255] : null));
    await saveLocalVaultBlob('v1', new Uint8Array([1, 2, 250]));
    await updateLocalVaultMeta('v1', { maxVersions: 5, vaultNoteEncrypted: null });
    await ssoWait(43123);
    const [command, body, headers] = spy.mock.calls[0]!;
    expect([command, headers]).toEqual(['save_local_vault_blob', { 'content-type': 'application/json' }]);
    expect(JSON.parse(new TextDecoder().decode(body as Uint8Array))).toEqual({ id: 'v1', blob: [1, 2, 250] });
    expect(spy.mock.calls[1]).toEqual([
      'update_local_vault_meta',
      { id: 'v1', maxVersions: 5, vaultNoteEncrypted: null },
    ]);
    expect(spy.mock.calls[2]).toEqual(['sso_wait', { port: 43123 }]);
    expect(Array.from(await getLocalVaultBlob('v1'))).toEqual([0, 7, 255]);
  });

  it('writes byte arrays into JSON text that parses to the same arguments', () => {
    const every = Uint8Array.from({ length: 256 }, (_, i) => i);
    const cases: [Record<string, unknown>, Uint8Array, string][] = [
      [{ id: 'v1' }, every, ''],
      [{ id: 'v1' }, new Uint8Array(0), '{"id":"v1","blob":[]}'],
      [{}, new Uint8Array([0, 9, 10, 99, 100, 255]), '{"blob":[0,9,10,99,100,255]}'],
      [{ id: 'a"b\\c\u2028', n: 3 }, new Uint8Array([7]), ''],
    ];
    for (const [args, bytes, text] of cases) {
      const json = new TextDecoder().decode(jsonWithByteArray(args, 'blob', bytes));
      expect(JSON.parse(json)).toEqual({ ...args, blob: Array.from(bytes) });
      if (text) expect(json).toBe(text);
    }
  });

  it('refuses a blob answer that is not a byte array', async () => {
    installBridge(async () => [1, 256]);
    await expect(getLocalVaultBlob('v1')).rejects.toThrow('Invalid: expected a byte array');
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
