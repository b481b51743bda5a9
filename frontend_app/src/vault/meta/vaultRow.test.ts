import { describe, expect, it } from 'vitest';
import type { VaultRecord } from '../../api';
import { toVaultRow, vaultCardState } from './vaultRow';

const record = (over: Partial<VaultRecord> = {}): VaultRecord => ({
  id: 'v1',
  title_encrypted: 'x',
  vault_color: '#7C3AED',
  vault_sharing_mode: 'private',
  vault_encryption_mode: 'standard',
  max_versions: 50,
  vault_labels: [],
  created_at: '2026-01-01T00:00:00Z',
  updated_at: '2026-01-02T00:00:00Z',
  ...over,
});

describe('toVaultRow', () => {
  it('fills the drafts from the record', () => {
    const row = toVaultRow(
      record({ vault_labels: ['Work', '__board__'], max_versions: 0, vault_sharing_mode: 'odd' }),
      {
        title: 'Plan',
        note: 'n',
        color: '#334155',
      },
    );
    expect(row).toMatchObject({
      title: 'Plan',
      vault_color: '#334155',
      vaultNote: 'n',
      draftNote: 'n',
      draftLabels: ['work', '__board__'],
      draftColor: '#334155',
      draftSharingMode: 'private',
      draftEncryptionMode: 'standard',
      draftMaxVersions: 1,
      metaSaving: false,
    });
  });

  it('takes local labels only when the record has none, and leaves the title out without keys', () => {
    const { vault_labels: _, ...bare } = record();
    const row = toVaultRow(bare as VaultRecord, { note: '', color: '#334155', localLabels: ['Home'] });
    expect(row.draftLabels).toEqual(['home']);
    expect('title' in row).toBe(false);
  });
});

describe('vaultCardState', () => {
  it.each([
    [
      'private, no share',
      'private',
      [],
      0,
      { isShared: false, blurPreview: false, isPublished: false, isBoard: false },
    ],
    ['one live share', 'private', [], 1, { isShared: true, blurPreview: true, isPublished: false }],
    ['shared mode', 'shared', [], 0, { isShared: true, blurPreview: true }],
    ['published and shared', 'published', [], 2, { isShared: true, blurPreview: false, isPublished: true }],
    ['board', 'private', ['__board__'], 0, { isBoard: true, path: '/boards/v1' }],
    ['map', 'junk', ['board'], 0, { isBoard: false, path: '/vaults/v1', persistedSharingMode: 'private' }],
  ] as const)('%s', (_name, mode, labels, shares, expected) => {
    expect(vaultCardState(record({ vault_sharing_mode: mode, vault_labels: [...labels] }), shares)).toMatchObject(
      expected,
    );
  });
});
