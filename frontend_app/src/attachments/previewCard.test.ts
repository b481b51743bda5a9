import { describe, expect, it } from 'vitest';
import { blobBytes } from '../files';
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
