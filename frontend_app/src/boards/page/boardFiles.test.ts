import { describe, expect, it } from 'vitest';
import { base64ToBytes } from '../../crypto';
import { memoryAttachmentClient } from '../../vault/attachments/testing/memoryAttachmentClient';
import type { BoardItemRecord } from '../boardDocument';
import {
  resolveBoardFiles,
  storeBoardPdf,
  storeBoardPicture,
  discardBoardFile,
  type BoardFileDeps,
  type LocalFileStore,
} from './boardFiles';

const masterKey = new Uint8Array(32).fill(3);
const PLAIN = 'PLAIN-PICTURE-BYTES';

function localStore(): LocalFileStore & { files: Map<string, string> } {
  const files = new Map<string, string>();
  return {
    files,
    save: async (vaultId, fileId, data) => void files.set(`${vaultId}/${fileId}`, data),
    get: async (vaultId, fileId) => {
      const found = files.get(`${vaultId}/${fileId}`);
      if (found === undefined) throw new Error(`Not found: attachment ${fileId}`);
      return found;
    },
  };
}

function deps(mode: 'service' | 'local') {
  const memory = memoryAttachmentClient();
  const local = localStore();
  const made: Blob[] = [];
  let n = 0;
  const d: BoardFileDeps = {
    vaultId: 'b1',
    masterKey,
    client: mode === 'service' ? memory.client : null,
    local,
    createUrl: (blob) => {
      made.push(blob);
      return `blob:made-${made.length}`;
    },
    renderPdf: async (bytes) => ({ thumbnail: `data:image/jpeg;base64,thumb${bytes.length}`, pageCount: 3 }),
    randomId: () => `id${++n}`,
  };
  return { d, memory, local, made };
}

const file = (name: string, type: string, text = PLAIN) => {
  const f = new File([text], name, { type });
  // jsdom's File has no arrayBuffer of its own.
  Object.defineProperty(f, 'arrayBuffer', { value: async () => new TextEncoder().encode(text).buffer });
  return f;
};

const picture = (src: string): BoardItemRecord => ({
  type: 'image',
  id: 'i',
  x: 0,
  y: 0,
  src,
  label: '',
  width: 200,
  height: 180,
});
const pdf = (src: string): BoardItemRecord => ({
  type: 'pdf',
  id: 'p',
  x: 0,
  y: 0,
  src,
  label: '',
  width: 200,
  height: 180,
  pageCount: 1,
});

describe('pictures and PDFs of a board', () => {
  it.each(['service', 'local'] as const)('in %s mode are sealed, referred to by src, and open again', async (mode) => {
    const { d, memory, local } = deps(mode);
    const stored = await storeBoardPicture(d, file('a.png', 'image/png'));
    const storedPdf = await storeBoardPdf(d, file('r.pdf', 'application/pdf', '%PDF-1.4 body'));
    expect(stored.storedSrc).toMatch(mode === 'service' ? /^attachment:a\d+$/ : /^local-file:board-id\d+$/);
    expect(stored.displaySrc).toMatch(/^blob:/);
    expect(storedPdf).toMatchObject({ thumbnailSrc: 'data:image/jpeg;base64,thumb13', pageCount: 3 });

    // Nothing readable is stored, and the document carries no file data.
    const kept =
      mode === 'service'
        ? [...memory.files.values()].map((f) => new TextDecoder().decode(f.bytes ?? new Uint8Array()))
        : [...local.files.values()].map((b64) => new TextDecoder().decode(base64ToBytes(b64)));
    expect(kept).toHaveLength(2);
    for (const text of kept) expect(text).not.toContain(PLAIN);
    if (mode === 'service') {
      expect([...memory.files.values()].map((f) => f.record.encryption_meta?.duskfold_role).sort()).toEqual([
        'board_image',
        'board_pdf',
      ]);
    }

    const found = await resolveBoardFiles(d, [picture(stored.storedSrc), pdf(storedPdf.storedSrc)]);
    expect(Object.keys(found).sort()).toEqual([stored.storedSrc, storedPdf.storedSrc].sort());
    expect(found[storedPdf.storedSrc]).toBe('data:image/jpeg;base64,thumb13');
  });

  it('skips a file that cannot be fetched or opened, and leaves data kept inside the document alone', async () => {
    const { d, local } = deps('local');
    const good = await storeBoardPicture(d, file('a.png', 'image/png'));
    local.files.set('b1/board-broken', 'AAAA');
    const found = await resolveBoardFiles(d, [
      picture(good.storedSrc),
      picture('local-file:board-missing'),
      picture('local-file:board-broken'),
      picture('data:image/png;base64,AAAA'),
    ]);
    expect(Object.keys(found)).toEqual([good.storedSrc]);
  });

  it('a failed upload adds nothing and says why; a discarded upload is removed from the service', async () => {
    const { d, memory } = deps('service');
    memory.failWhen((call) => (call === 'upload' ? new Error('Upload refused') : null));
    await expect(storeBoardPicture(d, file('a.png', 'image/png'))).rejects.toThrow('Upload refused');
    memory.failWhen(() => null);
    const kept = await storeBoardPicture(d, file('b.png', ''));
    expect([...memory.files.values()].find((f) => f.record.name === 'b.png')!.record.content_type).toBe('image/jpeg');
    await discardBoardFile(d, kept.storedSrc);
    expect([...memory.files.values()].some((f) => f.record.name === 'b.png')).toBe(false);
  });
});
