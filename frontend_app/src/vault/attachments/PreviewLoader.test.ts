import { describe, expect, it, vi } from 'vitest';
import type { NodeAttachment } from '../../map';
import { PreviewLoader } from './PreviewLoader';

const file = (id: string, type: string, preview: string | null = null): NodeAttachment => ({
  attachment_id: id,
  name: id,
  content_type: type,
  size_bytes: 1,
  preview_attachment_id: preview,
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('PreviewLoader', () => {
  it('asks once per id however often loading is triggered while a request runs', async () => {
    const pending = deferred<string>();
    const load = vi.fn((f: NodeAttachment) =>
      f.attachment_id === 'pic' ? pending.promise : Promise.resolve(`blob:${f.attachment_id}`),
    );
    const changes: string[][] = [];
    const loader = new PreviewLoader(load, (urls) => changes.push([...urls.keys()]));
    const known = [file('pic', 'image/png'), file('doc', 'application/pdf', 'doc-pv'), file('plain', 'text/plain')];
    const first = loader.loadPreviews(known);
    const second = loader.loadPreviews(known);
    void loader.loadPreviews(known.slice(0, 1));
    pending.resolve('blob:pic');
    await Promise.all([first, second]);
    expect(load.mock.calls.map(([f]) => f.attachment_id).sort()).toEqual(['doc', 'pic']);
    expect(Object.fromEntries(loader.previews)).toEqual({ pic: 'blob:pic', doc: 'blob:doc' });
    await loader.loadPreviews(known);
    expect(load).toHaveBeenCalledTimes(2);
    expect(changes.at(-1)?.sort()).toEqual(['doc', 'pic']);
  });

  it('never asks again for an id that has no preview or whose request failed', async () => {
    const load = vi.fn(async (f: NodeAttachment) => {
      if (f.attachment_id === 'bad') throw new Error('boom');
      return null;
    });
    const loader = new PreviewLoader(load);
    const known = [file('none', 'image/jpeg'), file('bad', 'image/gif')];
    await loader.loadPreviews(known);
    await loader.loadPreviews(known);
    expect(load).toHaveBeenCalledTimes(2);
    expect(loader.previews.size).toBe(0);
  });
});
