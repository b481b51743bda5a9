import { describe, expect, it } from 'vitest';
import type { VaultRecord } from '../api';
import { toVaultRow } from '../vault/meta';
import { visibleVaultRows, type ShareFilter } from './vaultSearch';

const record = (id: string, labels: string[]): VaultRecord => ({
  id,
  title_encrypted: '',
  vault_sharing_mode: 'private',
  vault_encryption_mode: 'standard',
  max_versions: 50,
  vault_labels: labels,
  created_at: '',
  updated_at: '',
});

const rows = [
  { ...toVaultRow(record('map', ['work']), { title: 'Roadmap Q3', note: '', color: '#334155' }) },
  { ...toVaultRow(record('board', ['__board__']), { title: 'Evidence', note: 'Suspects', color: '#334155' }) },
  { ...toVaultRow(record('shared', ['__imported__', 'home']), { title: 'From Ann', note: '', color: '#334155' }) },
  // Unsaved edits count: the draft note and labels are searched, not the stored ones.
  {
    ...toVaultRow(record('draft', []), { title: 'Plain', note: '', color: '#334155' }),
    draftNote: 'Budget draft',
    draftLabels: ['money'],
  },
  toVaultRow(record('locked', []), { note: '', color: '#334155' }),
];

describe('lobby search and filters', () => {
  it.each([
    ['', 'none', ['map', 'board', 'shared', 'draft', 'locked']],
    ['  ROADMAP ', 'none', ['map']],
    ['board', 'none', ['board']],
    ['imported', 'none', ['shared']],
    ['suspects', 'none', ['board']],
    ['budget', 'none', ['draft']],
    ['mon', 'none', ['draft']],
    ['', 'outgoing', ['board']],
    ['', 'imported', ['shared']],
    ['road', 'imported', []],
  ] as [string, ShareFilter, string[]][])('search %j with filter %s', (search, filter, expected) => {
    const shown = visibleVaultRows(rows, {
      search,
      filter,
      sharedIds: new Set(['board']),
      importedIds: new Set(['shared']),
    });
    expect(shown.map((r) => r.id)).toEqual(expected);
  });
});
