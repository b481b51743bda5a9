import { describe, expect, it } from 'vitest';
import { blobBytes, graphemesOf } from '../../exchange/saving';
import { makeAttachmentPreview } from './makeAttachmentPreview';
import { previewCardSvg } from './previewCard';

function parse(svg: string) {
  const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
  expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
  const texts = [...doc.getElementsByTagName('text')].map((t) => t.textContent);
  return { root: doc.documentElement, texts };
}

describe('the preview card', () => {
  it.each([
    ['report.pdf', 'application/pdf', 12345, ['PDF', 'report.pdf', 'application/pdf', '12 KB']],
    ['README', '', 512, ['FILE', 'README', 'application/octet-stream', '512 B']],
    [
      'a<b>&"c\'.tar.gz',
      'application/gzip',
      3 * 1048576 + 600_000,
      ['GZ', 'a<b>&"c\'.tar.gz', 'application/gzip', '4 MB'],
    ],
    ['x'.repeat(34) + '.txt', 'text/plain', 1023, ['TXT', 'x'.repeat(31) + '...', 'text/plain', '1023 B']],
    ['n'.repeat(34), 'text/plain', 1024, ['FILE', 'n'.repeat(34), 'text/plain', '1 KB']],
  ])('%s', (name, type, size, [badge, shown, typeText, sizeText]) => {
    const { root, texts } = parse(previewCardSvg({ name, contentType: type, size }));
    expect(root.namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect(root.getAttribute('viewBox')).toBe('0 0 320 200');
    expect([root.getAttribute('width'), root.getAttribute('height')]).toEqual(['320', '200']);
    expect(texts).toEqual([badge, shown, typeText, sizeText, 'Encrypted preview card']);
  });

  it('drops control and bidirectional characters, and never cuts a character in two', () => {
    const { texts } = parse(
      previewCardSvg({ name: 'bell\u0007\u0000 tab\tcr\rrlo\u202efdp.exe\ud800', contentType: 'a/b\u0001', size: 1 }),
    );
    expect(texts.slice(0, 3)).toEqual(['EXE', 'bell tab cr rlofdp.exe', 'a/b']);
    const family = '👨‍👩‍👧';
    for (const name of ['a'.repeat(30) + '😀😀😀😀😀', 'a'.repeat(30) + family.repeat(5), 'e\u0301'.repeat(40)]) {
      const shown = parse(previewCardSvg({ name, contentType: 'x/y', size: 1 })).texts[1] as string;
      const cut = shown.slice(0, -3);
      expect(name.startsWith(cut)).toBe(true);
      expect(graphemesOf(cut).every((c) => graphemesOf(name).includes(c))).toBe(true);
      expect(graphemesOf(cut)).toHaveLength(31);
    }
  });

  it('shows a name of 40 characters as its first 31 and "..."', () => {
    const name = 'abcdefghij'.repeat(4);
    expect(parse(previewCardSvg({ name, contentType: 'x/y', size: 1 })).texts[1]).toBe(name.slice(0, 31) + '...');
  });
});

describe('makeAttachmentPreview', () => {
  it('draws a card for a file that is not a picture', async () => {
    const preview = await makeAttachmentPreview(
      new Blob([new Uint8Array(12345)], { type: 'application/pdf' }),
      'report.pdf',
    );
    expect(preview).toMatchObject({ contentType: 'image/svg+xml', kind: 'card' });
    expect(parse(new TextDecoder().decode(await blobBytes(preview.blob))).texts.slice(0, 2)).toEqual([
      'PDF',
      'report.pdf',
    ]);
  });

  it('answers the drawn picture, and a card when the picture cannot be read', async () => {
    const webp = new Blob([new Uint8Array([1])], { type: 'image/webp' });
    const picture = new Blob([new Uint8Array([0])], { type: 'image/png' });
    expect(await makeAttachmentPreview(picture, 'p.png', async () => webp)).toMatchObject({
      blob: webp,
      contentType: 'image/webp',
      kind: 'image',
    });
    const broken = await makeAttachmentPreview(picture, 'p.png', async () => {
      throw new Error('cannot decode');
    });
    expect(broken).toMatchObject({ contentType: 'image/svg+xml', kind: 'card' });
  });
});
