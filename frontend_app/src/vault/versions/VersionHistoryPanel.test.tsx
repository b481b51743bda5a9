import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { VersionRecord } from '../../api';
import { VersionHistoryPanel, type VersionHistoryPanelProps } from './VersionHistoryPanel';

const env = { eph_classical_public: 'e', eph_pq_ciphertext: 'p', wrapped_dek: 'w' };
const versions: VersionRecord[] = [
  { version_id: 'c', is_latest: true, saved_at: '2026-12-03T10:00:00Z', size_bytes: 1536, ...env },
  { version_id: 'b', is_latest: false, last_modified: '2026-12-02T10:00:00Z', size_bytes: 1000, ...env },
  { version_id: 'a', is_latest: false, saved_at: '2026-12-01T10:00:00Z', size_bytes: 1048576 },
];

async function show(props: Partial<VersionHistoryPanelProps> = {}) {
  const onLoad = vi.fn();
  const view = render(
    <VersionHistoryPanel
      vaultId="v1"
      onClose={() => {}}
      onLoad={onLoad}
      loadingVersionId={null}
      listVersions={() => Promise.resolve(versions.map((v) => ({ ...v })))}
      {...props}
    />,
  );
  await screen.findByText('3 kept versions');
  const row = (id: string) => within(view.container.querySelector(`[data-version-id="${id}"]`) as HTMLElement);
  return { onLoad, view, row };
}

describe('VersionHistoryPanel', () => {
  it('numbers, badges and sizes the versions in list order', async () => {
    const { view } = await show({ onDeleteVersion: () => Promise.resolve() });
    const items = [...view.container.querySelectorAll('.mm-version-item')];
    expect(items.map((el) => el.querySelector('.mm-version-num')?.textContent)).toEqual(['v3', 'v2', 'v1']);
    expect(items.map((el) => el.querySelector('.mm-version-size')?.textContent)).toEqual([
      '1.5 KB',
      '1000 B',
      '1.00 MB',
    ]);
    expect(items.map((el) => el.querySelector('.mm-version-badge')?.textContent ?? null)).toEqual([
      'Latest',
      null,
      null,
    ]);
    // The latest cannot be deleted; the others can.
    expect(items.map((el) => el.querySelector('.mm-btn--danger') !== null)).toEqual([false, true, true]);
  });

  it('offers no delete button without a delete handler', async () => {
    const { view } = await show();
    expect(view.container.querySelector('.mm-btn--danger')).toBeNull();
  });

  it('loads a version with key material and refuses one without', async () => {
    const { onLoad, row } = await show();
    fireEvent.click(row('b').getByRole('button', { name: 'Load' }));
    expect(onLoad).toHaveBeenCalledWith(expect.objectContaining({ version_id: 'b' }));
    const locked = row('a').getByRole('button', { name: 'Load' }) as HTMLButtonElement;
    expect(locked.disabled).toBe(true);
    expect(locked.title).toBe('Cannot restore — encryption data unavailable for this version');
  });

  it('disables every Load and delete button while one version loads', async () => {
    const { view, row } = await show({ loadingVersionId: 'b', onDeleteVersion: () => Promise.resolve() });
    expect(row('b').getByRole('button', { name: 'Loading…' })).toBeTruthy();
    const buttons = [...view.container.querySelectorAll<HTMLButtonElement>('.mm-version-item button')];
    expect(buttons.every((b) => b.disabled)).toBe(true);
  });

  it('deletes a version only after the confirmation, and keeps it when deletion fails', async () => {
    const onDeleteVersion = vi.fn().mockRejectedValueOnce(new Error('Version is in use')).mockResolvedValue(undefined);
    const { view, row } = await show({ onDeleteVersion });
    fireEvent.click(row('b').getByRole('button', { name: /Delete this version permanently/ }));
    const dialog = screen.getByRole('dialog', { name: 'Delete saved version' });
    expect(dialog.textContent).toContain('Permanently delete the saved version from');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Keep version' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onDeleteVersion).not.toHaveBeenCalled();

    fireEvent.click(row('b').getByRole('button', { name: /Delete this version permanently/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete version' }));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Version is in use');
    expect(view.container.querySelector('[data-version-id="b"]')).not.toBeNull();

    fireEvent.click(row('b').getByRole('button', { name: /Delete this version permanently/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete version' }));
    await waitFor(() => expect(view.container.querySelector('[data-version-id="b"]')).toBeNull());
    expect(onDeleteVersion).toHaveBeenLastCalledWith('b');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows a failed list read in the list area', async () => {
    render(
      <VersionHistoryPanel
        vaultId="v1"
        onClose={() => {}}
        onLoad={() => {}}
        loadingVersionId={null}
        listVersions={() => Promise.reject(new Error('Vault not found'))}
      />,
    );
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Vault not found');
    expect(screen.queryByText('No saved versions found.')).toBeNull();
  });

  it('says so when there are no versions', async () => {
    render(
      <VersionHistoryPanel
        vaultId="v1"
        onClose={() => {}}
        onLoad={() => {}}
        loadingVersionId={null}
        listVersions={() => Promise.resolve([])}
      />,
    );
    expect(await screen.findByText('No saved versions found.')).toBeTruthy();
  });
});
