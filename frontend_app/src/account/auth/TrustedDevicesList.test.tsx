import 'fake-indexeddb/auto';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, authApi, type UnlockMethod } from '../../api';
import { useAuthStore } from '../../shell';
import { rememberThisDevice } from './deviceKeys';
import { DEVICE_DB_NAME, loadDeviceKey } from './deviceKeyStore';
import { TRUSTED_DEVICES_MESSAGES as TEXT } from './messages';
import { TrustedDevicesList } from './TrustedDevicesList';

const SUBJECT = 'user-1';

function method(id: string, label: string, used: string | null = null): UnlockMethod {
  return { id, kind: 'device', label, created_at: '2026-01-02T03:04:05Z', last_used_at: used };
}

let methods: UnlockMethod[];

async function show() {
  render(<TrustedDevicesList />);
  await waitFor(() => expect(screen.queryByText(TEXT.loading)).toBeNull());
}

async function forget(label: string) {
  fireEvent.click(within(row(label)).getByRole('button', { name: TEXT.forget }));
  await waitFor(() => expect(screen.queryByRole('button', { name: TEXT.forgetting })).toBeNull());
}

const row = (label: string) => screen.getByText(label).closest('li')!;

beforeEach(async () => {
  await new Promise<void>((resolve) => {
    const request = indexedDB.deleteDatabase(DEVICE_DB_NAME);
    request.onsuccess = request.onerror = () => resolve();
  });
  const claims = btoa(JSON.stringify({ sub: SUBJECT })).replace(/=+$/, '');
  useAuthStore.setState({ accessToken: `h.${claims}.s`, username: 'ada', sessionKeys: null });
  const here = await rememberThisDevice(SUBJECT, new Uint8Array(32));
  methods = [
    method(here.methodId, 'Chrome on Linux', '2026-03-01T10:00:00Z'),
    method('other-id', 'Firefox on Windows'),
    method('k-id', ''),
  ];
  vi.spyOn(authApi, 'listUnlockMethods').mockImplementation(async () => [...methods]);
  vi.spyOn(authApi, 'revokeUnlockMethod').mockImplementation(async (id) => {
    methods = methods.filter((m) => m.id !== id);
  });
});
afterEach(() => vi.restoreAllMocks());

describe('TrustedDevicesList', () => {
  it('lists the methods in the service order and marks this browser', async () => {
    await show();
    const labels = screen.getAllByRole('listitem').map((li) => li.querySelector('.cbn-devices__label')?.textContent);
    expect(labels).toEqual(['Chrome on Linux', 'Firefox on Windows', TEXT.deviceKind]);
    expect(within(row('Chrome on Linux')).getByText(TEXT.thisBrowser)).toBeTruthy();
    expect(within(row('Firefox on Windows')).queryByText(TEXT.thisBrowser)).toBeNull();
    expect(row('Firefox on Windows').textContent).toContain(`${TEXT.lastUsed}${TEXT.never}`);
  });

  it('forgetting another device keeps this browser remembered', async () => {
    await show();
    await forget('Firefox on Windows');
    expect(authApi.revokeUnlockMethod).toHaveBeenCalledWith('other-id');
    expect(screen.queryByText('Firefox on Windows')).toBeNull();
    expect(await loadDeviceKey(SUBJECT)).not.toBeNull();
  });

  it("forgetting this browser's method deletes its key too", async () => {
    await show();
    await forget('Chrome on Linux');
    expect(await loadDeviceKey(SUBJECT)).toBeNull();
    expect(screen.queryByText('Chrome on Linux')).toBeNull();
  });

  it('shows the empty text, and the fallbacks of failed calls', async () => {
    methods = [];
    await show();
    expect(screen.getByText(TEXT.emptyEmphasis).tagName).toBe('EM');

    vi.mocked(authApi.listUnlockMethods).mockRejectedValueOnce(new ApiError(500, ''));
    render(<TrustedDevicesList />);
    expect((await screen.findByRole('alert')).textContent).toBe(TEXT.loadFailed);
  });

  it('a failed forget shows the service message and keeps the row', async () => {
    vi.mocked(authApi.revokeUnlockMethod).mockRejectedValueOnce(new ApiError(404, 'Unlock method not found'));
    await show();
    await forget('Firefox on Windows');
    expect(screen.getByRole('alert').textContent).toBe('Unlock method not found');
    expect(within(row('Firefox on Windows')).getByRole('button', { name: TEXT.forget })).toBeTruthy();
  });
});
