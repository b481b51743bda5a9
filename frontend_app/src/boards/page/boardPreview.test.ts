import { describe, expect, it } from 'vitest';
import type { AttachmentRecord } from '../../api';
import { memoryAttachmentClient } from '../../vault/attachments/testing/memoryAttachmentClient';
import { uploadBoardPreview, previewsOlderThan } from './boardPreview';

const masterKey = new Uint8Array(32).fill(7);

const rec = (id: string, at: string, role: string | null = 'vault_preview'): AttachmentRecord => ({
  id,
  name: id,
  content_type: 'image/webp',
  size_bytes: 1,
  uploaded_at: at,
  status: 'available',
  encryption_meta: role ? { format: 'f', algorithm: 'a', wrapped_key_b64: 'k', duskfold_role: role } : null,
});

describe('the lobby picture of a board', () => {
  it('removes only previews older than its own, never pictures, newer previews or unreadable times', () => {
    const mine = rec('mine', '2026-02-01T10:00:05Z');
    const list = [
      rec('old', '2026-02-01T10:00:00Z'),
      mine,
      rec('newer', '2026-02-01T10:00:09Z'),
      rec('same-time', '2026-02-01T10:00:05Z'),
      rec('picture', '2026-01-01T00:00:00Z', 'board_image'),
      rec('no-time', 'sometime'),
    ];
    expect(previewsOlderThan(list, mine).map((a) => a.id)).toEqual(['old']);
    expect(previewsOlderThan(list, rec('x', 'not a time'))).toEqual([]);
  });

  it('leaves the newest preview when two uploads overlap and the older clean-up runs last', async () => {
    const memory = memoryAttachmentClient().client;
    // The first upload's listing waits until the second upload has cleaned up.
    let releaseFirst!: () => void;
    const firstMayList = new Promise<void>((resolve) => (releaseFirst = resolve));
    let listings = 0;
    const client = {
      ...memory,
      listAttachments: async (vaultId: string) => {
        listings += 1;
        if (listings === 1) await firstMayList;
        return memory.listAttachments(vaultId);
      },
    };
    const picture = (text: string) => ({ bytes: new TextEncoder().encode(text), type: 'image/webp' });
    const first = uploadBoardPreview(client, masterKey, 'b1', picture('first'), { items: 1, pictures: 0 });
    await expect.poll(() => listings).toBe(1);
    await uploadBoardPreview(client, masterKey, 'b1', picture('second'), { items: 2, pictures: 1 });
    releaseFirst();
    await first;
    const left = await memory.listAttachments('b1');
    expect(left).toHaveLength(1);
    expect(left[0]!.encryption_meta).toMatchObject({
      duskfold_role: 'vault_preview',
      preview_theme: 'dark',
      node_count: 2,
      note_count: 0,
      attachment_count: 1,
    });
    expect(left[0]!.name).toBe('__vault_preview_dark.webp');
  });
});
