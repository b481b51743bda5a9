import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../map';
import { clampImageSizes, warnsAboutLargePictures, withoutPicture, withPictureSize } from './pictureEdits';
import { clipboardSizeAcceptable } from './readDesktopClipboardImage';
import { sharperCopyKey } from './makeSharperCopy';

const pic = { thumb: 'data:image/webp;base64,AA', w: 64, h: 32, name: 'a.png', attachment_id: 'a1' };

function mapWithSized(count: number): MapNode {
  const children: MapNode[] = Array.from({ length: count }, (_, i) => ({
    id: `s${i}`,
    text: '',
    image: { ...pic, size: 'M' as const },
    children: [],
  }));
  children.push({ id: 'plain', text: '', image: { ...pic }, children: [] });
  return { id: 'root', text: 'r', children };
}

describe('picture sizes', () => {
  it.each<[string, Record<'S' | 'M' | 'L', unknown>, Record<'S' | 'M' | 'L', number>]>([
    ['kept within 32..512', { S: 10, M: 1000, L: 256 }, { S: 32, M: 512, L: 256 }],
    ['rounded', { S: 63.6, M: 128.4, L: 200.5 }, { S: 64, M: 128, L: 201 }],
    ['not a number becomes 32', { S: Number.NaN, M: Infinity, L: '300' }, { S: 32, M: 32, L: 32 }],
  ])('%s', (_name, given, stored) => {
    expect(clampImageSizes(given)).toEqual(stored);
  });

  it('a size class change: S removes the key, the same class changes nothing', () => {
    const root = mapWithSized(1);
    const small = withPictureSize(root, 's0', 'S');
    expect(small?.children[0]?.image).toEqual(pic);
    expect(withPictureSize(root, 's0', 'M')).toBeNull();
    expect(withPictureSize(root, 'plain', 'L')?.children[1]?.image?.size).toBe('L');
    expect(withoutPicture(root, 'plain')?.children[1]).not.toHaveProperty('image');
  });

  it.each<[number, boolean]>([
    [49, false],
    [50, true],
    [51, false],
  ])('with %i sized pictures after the change the warning shows: %s', (count, warns) => {
    expect(warnsAboutLargePictures(mapWithSized(count), 'M')).toBe(warns);
    expect(warnsAboutLargePictures(mapWithSized(count), 'S')).toBe(false);
  });
});

describe('clipboard picture bounds', () => {
  it.each<[string, unknown, boolean]>([
    ['a 2 × 1 picture', { width: 2, height: 1, rgba: new Array(8).fill(0) }, true],
    ['no picture', null, false],
    ['zero width', { width: 0, height: 5, rgba: [] }, false],
    ['fractional size', { width: 1.5, height: 2, rgba: new Array(12).fill(0) }, false],
    ['a side over the bound', { width: 20000, height: 1, rgba: { length: 80000 } }, false],
    ['too many pixels', { width: 10000, height: 10000, rgba: { length: 4e8 } }, false],
    ['bytes that do not match the size', { width: 2, height: 2, rgba: [1, 2, 3] }, false],
    ['a size given as text', { width: '2', height: '1', rgba: new Array(8).fill(0) }, false],
  ])('%s: %s', (_name, answer, ok) => {
    expect(clipboardSizeAcceptable(answer)).toBe(ok);
  });
});

describe('sharperCopyKey', () => {
  it.each<[number, number, number | undefined, string]>([
    [256, 128, 1, 'a1@256'],
    [256, 128, 3, 'a1@512'],
    [100.2, 50, 1.5, 'a1@151'],
    [128, 300, undefined, 'a1@300'],
    [128, 64, 0, 'a1@128'],
  ])('%f × %f at ratio %s', (w, h, ratio, key) => {
    expect(sharperCopyKey('a1', w, h, ratio)).toBe(key);
  });
});
