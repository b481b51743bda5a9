import { describe, expect, it } from 'vitest';
import type { ShareRecord } from '../api';
import { startPreviewRun } from './previewRun';
import { perVaultRequests, PER_VAULT_CONCURRENCY } from './runLimited';
import { isActiveShare, SHARE_LIST_SLICE, startShareRun } from './shareRun';

const share = (id: string, over: Partial<ShareRecord> = {}) =>
  ({ id, name: 'n', scope: 'map', status: 'active', revoked: false, ...over }) as ShareRecord;

describe('share runs', () => {
  it('asks for the lists while the pictures hold every place of their gate', async () => {
    const never = new Promise<never>(() => undefined);
    const pictures = startPreviewRun(
      Array.from({ length: PER_VAULT_CONCURRENCY + 4 }, (_, i) => ({ id: `p${i}`, updated_at: 't' })),
      'dark',
      {
        listAttachments: () => never,
        getAttachmentDownload: () => never,
        downloadUrl: () => never,
        decrypt: () => never,
        createObjectURL: () => '',
        revokeObjectURL: () => undefined,
      },
      perVaultRequests,
    );
    const asked: string[] = [];
    const ids = Array.from({ length: 12 }, (_, i) => `v${i}`);
    const run = startShareRun(ids, async (id) => {
      asked.push(id);
      return id === 'v1' ? [share('a'), share('b', { status: 'revoked' })] : [];
    });
    expect(asked).toEqual(ids);
    expect(await run.result).toEqual({ v1: [expect.objectContaining({ id: 'a' })] });
    pictures.cancel();
  });

  it('counts a list that failed or is no list as none', async () => {
    const run = startShareRun(['a', 'b', 'c'], async (id) => {
      if (id === 'a') throw new Error('Not allowed');
      if (id === 'b') return { error: 'odd' } as unknown as ShareRecord[];
      return [share('x'), share('y', { revoked: true })];
    });
    expect(await run.result).toEqual({ c: [expect.objectContaining({ id: 'x' })] });
  });

  it('hands the lists over a slice per task, and a cancel aborts those sent and sends no more', async () => {
    const ids = Array.from({ length: SHARE_LIST_SLICE * 2 + 3 }, (_, i) => `v${i}`);
    const signals: AbortSignal[] = [];
    const hanging = startShareRun(ids, (_id, { signal }) => {
      signals.push(signal);
      return new Promise((_resolve, reject) => signal.addEventListener('abort', () => reject(signal.reason)));
    });
    expect(signals).toHaveLength(SHARE_LIST_SLICE);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(signals).toHaveLength(SHARE_LIST_SLICE * 2);
    hanging.cancel();
    expect(signals.every((s) => s.aborted)).toBe(true);
    expect(await hanging.result).toBeNull();
    expect(signals).toHaveLength(SHARE_LIST_SLICE * 2);

    const asked: string[] = [];
    const all = startShareRun(ids, async (id) => (asked.push(id), id === 'v52' ? [share('x')] : []));
    expect(await all.result).toEqual({ v52: [expect.objectContaining({ id: 'x' })] });
    expect(asked).toEqual(ids);
  });
});

describe('live shares', () => {
  const now = Date.parse('2026-12-16T00:00:00Z');
  it.each([
    [{ revoked: false, status: 'available', expires_at: '2026-12-17T00:00:00Z' }, true],
    [{ revoked: false, status: 'available', expires_at: '2026-12-15T00:00:00Z' }, false],
    [{ revoked: false, status: 'available', expires_at: null }, true],
    [{ revoked: true, status: 'available', expires_at: null }, false],
    [{ revoked: false, status: 'revoked', expires_at: null }, false],
  ])('%o counts as live: %s', (s, live) => {
    expect(isActiveShare(s, now)).toBe(live);
  });
});
