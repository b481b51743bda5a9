import { beforeEach, describe, expect, it } from 'vitest';
import type { MapNode } from '../../../map';
import { previewMemoryCache } from '../../../shell';
import { countVaultContent } from './countVaultContent';
import {
  PREVIEW_CACHE_LIMIT,
  readVaultPreview,
  snapshotVaultPreview,
  storeVaultPreview,
  type VaultPreviewSnapshot,
} from './previewSnapshots';

const snap = (updated_at: string, saved_at = updated_at): VaultPreviewSnapshot => ({
  format: 'tree',
  image_data_url: `data:image/svg+xml;charset=UTF-8,${updated_at}`,
  updated_at,
  nodeCount: 1,
  noteCount: 0,
  attachmentCount: 0,
  saved_at,
});

beforeEach(() => previewMemoryCache.clear());

describe('preview memory cache', () => {
  it('never replaces a snapshot of a later state with an earlier one', () => {
    const t1 = '2026-01-01T00:00:00.000Z';
    const t2 = '2026-01-02T00:00:00.000Z';
    storeVaultPreview('v', 'dark', snap(t2));
    expect(storeVaultPreview('v', 'dark', snap(t1)).updated_at).toBe(t2);
    expect(readVaultPreview('v', t1, 'dark')).toBeNull();
    expect(readVaultPreview('v', t2, 'dark')?.updated_at).toBe(t2);
  });

  it('falls back to the other theme only for the same state', () => {
    storeVaultPreview('v', 'dark', snap('a'));
    expect(readVaultPreview('v', 'a', 'light')?.updated_at).toBe('a');
    expect(readVaultPreview('v', 'b', 'light')).toBeNull();
  });

  it('keeps the 80 most recently drawn vaults', () => {
    for (let i = 0; i < PREVIEW_CACHE_LIMIT + 5; i += 1) {
      storeVaultPreview(`v${i}`, 'dark', snap('s', `2026-01-01T00:00:${String(i).padStart(2, '0')}.000Z`));
    }
    const held = Object.keys(previewMemoryCache.get());
    expect(held).toHaveLength(PREVIEW_CACHE_LIMIT);
    expect(held).not.toContain('v0');
    expect(held).toContain(`v${PREVIEW_CACHE_LIMIT + 4}`);
  });

  it('snapshotVaultPreview draws both themes with the counts', () => {
    const root: MapNode = {
      id: 'root',
      text: 'r',
      notes: ' ',
      children: [{ id: 'a', text: 'a', notes: 'x', children: [] }],
    };
    const dark = snapshotVaultPreview('v', 'u1', { root, image_sizes: { S: 64, M: 128, L: 256 } });
    expect(dark).toMatchObject({ format: 'tree', updated_at: 'u1', nodeCount: 2, noteCount: 1 });
    expect(dark.image_data_url.startsWith('data:image/svg+xml;charset=UTF-8,')).toBe(true);
    expect(readVaultPreview('v', 'u1', 'light')?.image_data_url).not.toBe(dark.image_data_url);
  });
});

describe('countVaultContent', () => {
  it('counts folded branches, real notes and every attachment', () => {
    const file = { attachment_id: 'f', name: 'f', content_type: 'x', size_bytes: 1 };
    const root: MapNode = {
      id: 'root',
      text: 'r',
      children: [
        {
          id: 'a',
          text: 'a',
          collapsed: true,
          notes: '\n\t ',
          children: [{ id: 'a1', text: 'a1', notes: 'n', children: [] }],
        },
        { id: 'b', text: 'b', attachments: [file, file], children: [] },
      ],
      attachments: [file],
    };
    expect(countVaultContent(root)).toEqual({ nodeCount: 4, noteCount: 1, attachmentCount: 3 });
  });
});
