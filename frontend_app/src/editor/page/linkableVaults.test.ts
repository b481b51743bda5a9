import { describe, expect, it } from 'vitest';
import type { VaultRecord } from '../../api';
import { listLinkableVaults } from './linkableVaults';

const vault = (id: string, labels: string[] = []): VaultRecord => ({
  id,
  title_encrypted: id,
  vault_sharing_mode: 'private',
  vault_encryption_mode: 'standard',
  max_versions: 10,
  vault_labels: labels,
  created_at: '',
  updated_at: '',
});

describe('listLinkableVaults', () => {
  const titles: Record<string, string> = { a: 'zebra', b: 'Apple', c: '  ', d: 'board', e: 'émile' };
  const decrypt = async (sealed: string) => {
    if (sealed === 'broken') throw new Error('open failed');
    return titles[sealed] ?? '';
  };

  it('keeps readable, titled map vaults sorted by title', async () => {
    const list = await listLinkableVaults(
      async () => [
        vault('a'),
        vault('b'),
        vault('c'),
        vault('d', ['__board__']),
        vault('broken'),
        vault('e', ['work']),
      ],
      decrypt,
    );
    expect(list).toEqual([
      { id: 'b', title: 'Apple' },
      { id: 'e', title: 'émile' },
      { id: 'a', title: 'zebra' },
    ]);
  });

  it('answers an empty list when the vaults cannot be read', async () => {
    expect(await listLinkableVaults(() => Promise.reject(new Error('offline')), decrypt)).toEqual([]);
  });
});
