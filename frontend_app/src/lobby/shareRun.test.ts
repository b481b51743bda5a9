import { describe, expect, it } from 'vitest';
import type { ShareRecord } from '../api';
import { startPreviewRun } from './previewRun';
import { perVaultRequests, PER_VAULT_CONCURRENCY } from './runLimited';
import { isActiveShare, startShareRun } from './shareRun';

const share = (id: string, over: Partial<ShareRecord> = {}) =>
  ({ id, name: 'n', scope: 'map', status: 'active', revoked: false, ...over }) as ShareRecord;

describe('share runs', () => {
  it('asks for the lists while the pictures hold every place of their gate', async () => {
    // The gate is shared by every run of the session: the held pictures are let go at the end.
    let release = () => undefined as void;
    const never = new Promise<never>((_resolve, reject) => (release = () => reject(new Error('let go'))));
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
    release();
    await pictures.result;
  });

  it('counts a list that failed or is no list as none', async () => {
    const run = startShareRun(['a', 'b', 'c'], async (id) => {
      if (id === 'a') throw new Error('Not allowed');
      if (id === 'b') return { error: 'odd' } as unknown as ShareRecord[];
      return [share('x'), share('y', { revoked: true })];
    });
    expect(await run.result).toEqual({ c: [expect.objectContaining({ id: 'x' })] });
  });

  it('a cancelled run aborts the lists still on their way and answers nothing', async () => {
    const signals: AbortSignal[] = [];
    const run = startShareRun(['a', 'b', 'c'], (_id, { signal }) => {
      signals.push(signal);
      return new Promise((_resolve, reject) => signal.addEventListener('abort', () => reject(signal.reason)));
    });
    run.cancel();
    expect(signals.map((s) => s.aborted)).toEqual([true, true, true]);
    expect(await run.result).toBeNull();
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
