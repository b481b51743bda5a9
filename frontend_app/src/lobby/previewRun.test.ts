import { describe, expect, it } from 'vitest';
import type { AttachmentRecord, DownloadTicket } from '../api';
import { Limiter } from './runLimited';
import { startPreviewRun, type PreviewRunDeps } from './previewRun';

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => {
    resolve = res;
  });
  return { promise, resolve };
}

const picture = (id: string, theme: string, status = 'available'): AttachmentRecord => ({
  id,
  name: `__vault_preview_${theme}.webp`,
  content_type: 'image/webp',
  size_bytes: 10,
  uploaded_at: '2026-02-02T00:00:00Z',
  status,
  encryption_meta: { duskfold_role: 'vault_preview', preview_theme: theme, node_count: 7, note_count: 2 },
});

/** Attachment lists the test answers by hand, one deferred promise per vault. */
function fakeDeps() {
  const lists = new Map<string, ReturnType<typeof deferred<AttachmentRecord[]>>>();
  const made: string[] = [];
  const revoked: string[] = [];
  let active = 0;
  let peak = 0;
  const deps: PreviewRunDeps = {
    listAttachments: (id) => {
      active += 1;
      peak = Math.max(peak, active);
      const d = deferred<AttachmentRecord[]>();
      lists.set(id, d);
      return d.promise.finally(() => {
        active -= 1;
      });
    },
    getAttachmentDownload: async (id, aid): Promise<DownloadTicket> => ({
      download_url: `/api/${id}/${aid}`,
      content_type: 'image/webp',
      name: 'x',
      encrypted: true,
      encryption_meta: {},
    }),
    downloadUrl: async () => new Uint8Array([1, 2, 3]),
    decrypt: async (bytes) => bytes,
    createObjectURL: () => {
      const url = `blob:${made.length + 1}`;
      made.push(url);
      return url;
    },
    revokeObjectURL: (url) => revoked.push(url),
  };
  return { deps, lists, made, revoked, peak: () => peak };
}

const vaults = [
  { id: 'a', updated_at: 'ta' },
  { id: 'b', updated_at: 'tb' },
  { id: 'c', updated_at: 'tc' },
];

/** Waits until the run has asked for the listed vaults. */
async function asked(lists: Map<string, unknown>, n: number) {
  while (lists.size < n) await Promise.resolve();
}

describe('preview runs', () => {
  it('answers a picture for the theme, nothing without one, and an error where a read failed', async () => {
    const f = fakeDeps();
    const run = startPreviewRun(vaults, 'dark', f.deps, new Limiter(3));
    await asked(f.lists, 3);
    f.lists.get('a')?.resolve([picture('p-light', 'light'), picture('p-dark', 'dark')]);
    f.lists.get('b')?.resolve([picture('p-pending', 'dark', 'uploading')]);
    f.lists.get('c')?.resolve(Promise.reject(new Error('Not allowed')) as never);
    const result = await run.result;
    expect(result?.a).toMatchObject({
      loading: false,
      summary: { image_data_url: 'blob:1', updated_at: 'ta', nodeCount: 7, noteCount: 2, attachmentCount: 0 },
    });
    expect(result?.b).toEqual({ loading: false });
    expect(result?.c).toEqual({ loading: false, error: 'Not allowed' });
    expect(f.revoked).toEqual([]);
  });

  it('a superseded run writes nothing and revokes its URLs, also those it makes after the cancel', async () => {
    const f = fakeDeps();
    const run = startPreviewRun(vaults, 'dark', f.deps, new Limiter(3));
    await asked(f.lists, 3);
    f.lists.get('a')?.resolve([picture('p1', 'dark')]);
    while (f.made.length < 1) await Promise.resolve();
    run.cancel();
    expect(f.revoked).toEqual(['blob:1']);
    f.lists.get('b')?.resolve([picture('p2', 'dark')]);
    f.lists.get('c')?.resolve([]);
    expect(await run.result).toBeNull();
    expect(f.revoked.sort()).toEqual([...f.made].sort());
    expect(f.made).toHaveLength(2);
  });

  it('never has more readings under way than its gate lets through', async () => {
    const f = fakeDeps();
    const many = Array.from({ length: 7 }, (_, i) => ({ id: `v${i}`, updated_at: 't' }));
    const run = startPreviewRun(many, 'dark', f.deps, new Limiter(2));
    await asked(f.lists, 2);
    expect(f.lists.size).toBe(2);
    while (f.lists.size < 7) {
      for (const d of f.lists.values()) d.resolve([]);
      await Promise.resolve();
    }
    for (const d of f.lists.values()) d.resolve([]);
    await run.result;
    expect(f.peak()).toBe(2);
  });
});
