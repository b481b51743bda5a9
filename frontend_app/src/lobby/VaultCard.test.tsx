import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { toVaultRow, type VaultPreviewSnapshot } from '../vault/meta';
import { VaultCard, type VaultCardProps } from './VaultCard';

const none = () => undefined;

function cardWith(counts: Pick<VaultPreviewSnapshot, 'nodeCount' | 'noteCount' | 'attachmentCount'>) {
  const map = toVaultRow(
    {
      id: 'v1',
      title_encrypted: 'sealed',
      vault_sharing_mode: 'private',
      vault_encryption_mode: 'standard',
      max_versions: 50,
      created_at: '2026-12-01T10:00:00Z',
      updated_at: '2026-12-02T10:00:00Z',
    },
    { title: 'Trip plan', note: '', color: '' },
  );
  const summary: VaultPreviewSnapshot = {
    format: 'tree',
    image_data_url: 'data:image/png;base64,',
    updated_at: '2026-12-02T10:00:00Z',
    saved_at: '2026-12-02T10:00:00Z',
    ...counts,
  };
  const props: VaultCardProps = {
    map,
    usage: undefined,
    isLocalMode: false,
    renamingId: null,
    renameValue: '',
    renaming: false,
    userLabels: [],
    activeShareCount: 0,
    previewState: { loading: false, summary },
    onNavigate: none,
    onStartRename: none,
    onRenameValueChange: none,
    onRenameConfirm: none,
    onRenameCancel: none,
    onOpenHistory: none,
    onOpenShares: none,
    onDeleteRequest: none,
    onSetDraftColor: none,
    onSetDraftNote: none,
    onSetDraftLabels: none,
    onSetDraftMaxVersions: none,
    onUpdateUserLabelColor: none,
    onAddUserLabel: none,
    onSaveMeta: none,
    previewPanelStyle: {},
    previewOverlayStyle: {},
    previewOverlayBadgeStyle: {},
  };
  return render(<VaultCard {...props} />);
}

describe('VaultCard preview counts', () => {
  it.each([
    [{ nodeCount: 4, noteCount: 1, attachmentCount: 1 }, '1 note', '1 file'],
    [{ nodeCount: 4, noteCount: 3, attachmentCount: 2 }, '3 notes', '2 files'],
  ])('words the counts under the picture by number (%o)', (counts, notes, files) => {
    const { container } = cardWith(counts);
    expect(container.querySelector('.cbn-preview-panel__foot')?.textContent).toBe(
      `tree screenshot | ${notes} | ${files}`,
    );
  });

  it('leaves out counts that are nothing', () => {
    const { container } = cardWith({ nodeCount: 1, noteCount: 0, attachmentCount: 0 });
    expect(container.querySelector('.cbn-preview-panel__foot')?.textContent).toBe('tree screenshot');
    expect(screen.getByText('1 node')).toBeTruthy();
  });
});
