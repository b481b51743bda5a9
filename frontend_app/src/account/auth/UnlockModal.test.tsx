import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SessionKeys } from '../../crypto';
import { useAuthStore } from '../../shell';
import type { AutomaticUnlockOutcome } from './automaticUnlock';
import { UNLOCK_MESSAGES } from './messages';
import type { PassphraseUnlockResult } from './passphraseUnlock';
import { UnlockModal } from './UnlockModal';

const automatic = vi.hoisted(() => ({ attempts: [] as ((o: AutomaticUnlockOutcome) => void)[] }));
const passphrase = vi.hoisted(() => ({ result: null as PassphraseUnlockResult | null }));

vi.mock('./automaticUnlock', () => ({
  attemptAutomaticUnlock: vi.fn(
    (_subject: string | null) => new Promise<AutomaticUnlockOutcome>((resolve) => automatic.attempts.push(resolve)),
  ),
}));
vi.mock('./passphraseUnlock', () => ({
  unlockWithPassphrase: vi.fn(async () => passphrase.result),
}));

function keys(tag: number): SessionKeys {
  const b = (n: number) => new Uint8Array(n).fill(tag);
  return { masterKey: b(32), classicalPrivKey: b(32), classicalPubKey: b(32), pqPrivKey: b(2400), pqPubKey: b(1184) };
}

function tokenFor(sub: string) {
  return `h.${btoa(JSON.stringify({ sub })).replace(/=+$/, '')}.s`;
}

function show(onUnlocked = vi.fn()) {
  const view = render(
    <MemoryRouter>
      <UnlockModal onUnlocked={onUnlocked} />
    </MemoryRouter>,
  );
  return { ...view, onUnlocked };
}

async function settleAutomatic(index: number, outcome: AutomaticUnlockOutcome) {
  await act(async () => automatic.attempts[index]!(outcome));
}

async function submitPassphrase(text: string) {
  fireEvent.change(screen.getByPlaceholderText(UNLOCK_MESSAGES.placeholder), { target: { value: text } });
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: UNLOCK_MESSAGES.submit }));
  });
}

beforeEach(() => {
  automatic.attempts = [];
  passphrase.result = null;
  useAuthStore.setState({ accessToken: tokenFor('user-1'), refreshToken: 'r', username: 'ada', sessionKeys: null });
});
afterEach(() => vi.clearAllMocks());

describe('UnlockModal', () => {
  it('shows only "Unlocking…" while the automatic attempt runs, then opens the session once', async () => {
    const { onUnlocked } = show();
    expect(screen.getByRole('status').textContent).toBe(UNLOCK_MESSAGES.unlocking);
    expect(screen.queryByRole('dialog')).toBeNull();
    await settleAutomatic(0, { kind: 'unlocked', keys: keys(1) });
    expect(useAuthStore.getState().sessionKeys).toEqual(keys(1));
    expect(onUnlocked).toHaveBeenCalledTimes(1);
  });

  it('shows the form with the remember box after an attempt without a record', async () => {
    show();
    await settleAutomatic(0, { kind: 'no-record' });
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByText('ada')).toBeTruthy();
    const remember = screen.getByRole('checkbox', { name: new RegExp(UNLOCK_MESSAGES.remember) }) as HTMLInputElement;
    expect(remember.checked).toBe(false);
    expect((screen.getByRole('button', { name: UNLOCK_MESSAGES.submit }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('offers no remember box for a token without a subject', async () => {
    useAuthStore.setState({ accessToken: 'opaque-token' });
    show();
    await settleAutomatic(0, { kind: 'no-record' });
    expect(screen.queryByRole('checkbox')).toBeNull();
  });

  it('a late automatic success after a passphrase unlock neither sets the keys again nor calls onUnlocked twice', async () => {
    const { onUnlocked } = show();
    useAuthStore.setState({ accessToken: tokenFor('user-2') }); // a second attempt starts in the background
    await settleAutomatic(0, { kind: 'no-record' }); // stale: the form still waits for the newer one
    expect(screen.queryByRole('dialog')).toBeNull();
    await settleAutomatic(1, { kind: 'failed' });

    passphrase.result = { ok: true, keys: keys(2), notice: '' };
    useAuthStore.setState({ accessToken: tokenFor('user-3') });
    await submitPassphrase('secret');
    expect(onUnlocked).toHaveBeenCalledTimes(1);

    await settleAutomatic(2, { kind: 'unlocked', keys: keys(3) });
    expect(onUnlocked).toHaveBeenCalledTimes(1);
    expect(useAuthStore.getState().sessionKeys).toEqual(keys(2));
  });

  it('an attempt that finishes after the dialog closed changes nothing', async () => {
    const { onUnlocked, unmount } = show();
    unmount();
    await settleAutomatic(0, { kind: 'unlocked', keys: keys(4) });
    expect(onUnlocked).not.toHaveBeenCalled();
    expect(useAuthStore.getState().sessionKeys).toBeNull();
  });

  it('shows a failed passphrase unlock and keeps the dialog', async () => {
    const { onUnlocked } = show();
    await settleAutomatic(0, { kind: 'no-record' });
    passphrase.result = { ok: false, error: UNLOCK_MESSAGES.wrong };
    await submitPassphrase('nope');
    expect(screen.getByRole('alert').textContent).toBe(UNLOCK_MESSAGES.wrong);
    expect(onUnlocked).not.toHaveBeenCalled();
  });

  it('signs out from the dialog', async () => {
    show();
    await settleAutomatic(0, { kind: 'failed' });
    fireEvent.click(screen.getByRole('button', { name: UNLOCK_MESSAGES.signOut }));
    expect(useAuthStore.getState().accessToken).toBeNull();
  });
});
