import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { SyncStatus } from '../../vault/backends';
import { SyncStatusBanner } from './SyncStatusBanner';

const status = (fields: Partial<SyncStatus>): SyncStatus => ({
  state: 'idle',
  pendingCount: 0,
  lastSyncedAt: null,
  ...fields,
});

function show(s: SyncStatus, online: boolean, allSynced = false) {
  const onResolveConflict = vi.fn();
  const onRetry = vi.fn();
  const onDiscard = vi.fn();
  const view = render(
    <SyncStatusBanner
      status={s}
      online={online}
      allSynced={allSynced}
      onResolveConflict={onResolveConflict}
      onRetry={onRetry}
      onDiscard={onDiscard}
    />,
  );
  return { onResolveConflict, onRetry, onDiscard, view };
}

describe('SyncStatusBanner', () => {
  it('reads "Offline" with the queued count and the second line', () => {
    show(status({ pendingCount: 2 }), false);
    const banner = screen.getByRole('status');
    expect(banner.className).toBe('mm-offline-banner mm-offline-banner--offline');
    expect(banner.textContent).toBe(
      'Offline — 2 unsaved changesChanges are saved locally and will sync when you reconnect.',
    );
  });

  it('offers both sides of a conflict and a retry after an error', () => {
    const conflict = show(status({ state: 'conflict', pendingCount: 1, conflictVaultId: 'v9' }), true);
    fireEvent.click(screen.getByRole('button', { name: 'My offline edits' }));
    fireEvent.click(screen.getByRole('button', { name: 'Server version' }));
    expect(conflict.onResolveConflict.mock.calls).toEqual([
      ['v9', 'local'],
      ['v9', 'server'],
    ]);
    conflict.view.unmount();

    const failed = show(status({ state: 'error', pendingCount: 1 }), true);
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(failed.onRetry).toHaveBeenCalledTimes(1);
  });

  it('shows the synced notice only when asked and nothing else applies', () => {
    const idle = show(status({ lastSyncedAt: 1 }), true);
    expect(idle.view.container.textContent).toBe('');
    idle.view.unmount();
    show(status({ lastSyncedAt: 1 }), true, true);
    expect(screen.getByRole('status').className).toBe('mm-offline-banner mm-offline-banner--synced');
    expect(screen.getByRole('status').textContent).toBe('All changes synced');
  });

  it('discards a change that cannot be sent only after the dialog shows it and the user confirms', () => {
    const unsent = [
      {
        vaultId: 'v1',
        ops: ['updateVault' as const, 'uploadBlob' as const],
        queuedAt: 0,
        attempts: 3,
        lastError: 'Vault not found',
        held: false,
      },
    ];
    const { onDiscard } = show(status({ state: 'error', pendingCount: 2, unsent }), true);
    fireEvent.click(screen.getByRole('button', { name: 'Discard…' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain("Vault v1: the map's content and its key");
    expect(dialog.textContent).toContain('could not be sent after 3 attempts. Last answer: Vault not found.');
    fireEvent.click(screen.getByRole('button', { name: 'Keep it' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onDiscard).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole('button', { name: 'Discard…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Discard change' }));
    expect(onDiscard.mock.calls).toEqual([['v1']]);
  });

  it('offers no discard while nothing has failed', () => {
    show(status({ state: 'error', pendingCount: 1 }), true);
    expect(screen.queryByRole('button', { name: 'Discard…' })).toBeNull();
  });
});
