import { describe, expect, it, vi } from 'vitest';
import { encodeWithinBudget, makeThumbnail, THUMB_LIMIT } from './makeThumbnail';
import { cropGeometry, type CanvasEnvironment, type PictureCanvas } from './pictureCanvas';

/** A data URL of the given type and total length. */
const url = (type: string, length: number) => {
  const head = `data:${type};base64,`;
  return head + 'A'.repeat(Math.max(0, length - head.length));
};

type Answer = [string, number];

describe('encodeWithinBudget', () => {
  // Each row: what the canvas answers per request, in order, and what is kept.
  it.each<[string, Record<string, Answer>, string, number]>([
    ['WebP at 0.7 fits', { 'image/webp@0.7': ['image/webp', 4000] }, 'image/webp', 4000],
    [
      'WebP at 0.7 too long, 0.5 fits',
      { 'image/webp@0.7': ['image/webp', 9000], 'image/webp@0.5': ['image/webp', 8192] },
      'image/webp',
      8192,
    ],
    [
      'only 0.35 fits',
      {
        'image/webp@0.7': ['image/webp', 12000],
        'image/webp@0.5': ['image/webp', 9000],
        'image/webp@0.35': ['image/webp', 7000],
      },
      'image/webp',
      7000,
    ],
    [
      'nothing fits: the 0.35 picture is kept',
      {
        'image/webp@0.7': ['image/webp', 20000],
        'image/webp@0.5': ['image/webp', 15000],
        'image/webp@0.35': ['image/webp', 10000],
      },
      'image/webp',
      10000,
    ],
    [
      'PNG for a WebP request: JPEG steps keep the budget',
      {
        'image/webp@0.7': ['image/png', 30000],
        'image/jpeg@0.7': ['image/jpeg', 9000],
        'image/jpeg@0.5': ['image/jpeg', 6000],
      },
      'image/jpeg',
      6000,
    ],
    [
      'no WebP and no JPEG: the PNG is what remains',
      {
        'image/webp@0.7': ['image/png', 5000],
        'image/jpeg@0.7': ['image/png', 5000],
        'image/png@1': ['image/png', 5000],
      },
      'image/png',
      5000,
    ],
  ])('%s', (_name, answers, type, length) => {
    const asked: string[] = [];
    const kept = encodeWithinBudget((t, q) => {
      asked.push(`${t}@${q}`);
      const answer = answers[`${t}@${q}`];
      if (!answer) throw new Error(`not asked for in this row: ${t}@${q}`);
      return url(...answer);
    });
    expect(kept.startsWith(`data:${type};base64,`)).toBe(true);
    expect(kept.length).toBe(length);
    // Never asks again once a picture fits.
    expect(asked.at(-1)).toBe(Object.keys(answers).at(-1));
  });

  it('fails when the canvas gives no picture at all', () => {
    expect(() => encodeWithinBudget(() => 'data:,')).toThrow('Failed to encode node image');
  });
});

describe('cropGeometry', () => {
  it.each<[string, number, number, number, Partial<ReturnType<typeof cropGeometry>>]>([
    [
      'a 3000 × 500 panorama keeps its centre 1500 × 500 at the 24-pixel floor',
      3000,
      500,
      64,
      {
        sx: 750,
        sy: 0,
        sw: 1500,
        sh: 500,
        width: 64,
        height: 24,
      },
    ],
    ['a tall 500 × 3000 strip likewise', 500, 3000, 64, { sx: 0, sy: 750, sw: 500, sh: 1500, width: 24, height: 64 }],
    ['a square photo', 1200, 1200, 64, { sx: 0, sy: 0, sw: 1200, sh: 1200, width: 64, height: 64 }],
    ['a 4:3 photo at 256', 800, 600, 256, { sw: 800, sh: 600, width: 256, height: 192 }],
    ['a 3:1 picture is not cropped', 900, 300, 64, { sx: 0, sw: 900, width: 64, height: 24 }],
    ['the floor follows the target', 3000, 500, 128, { width: 128, height: 48 }],
  ])('%s', (_name, w, h, target, expected) => {
    expect(cropGeometry(w, h, target)).toMatchObject(expected);
  });
});

function fakeCanvasEnv(width: number, height: number, dataUrl: (type: string, q?: number) => string) {
  const close = vi.fn();
  const drawImage = vi.fn();
  const env: CanvasEnvironment = {
    decode: async () => ({ image: {} as CanvasImageSource, width, height, close }),
    createCanvas: (w, h) =>
      ({
        width: w,
        height: h,
        getContext: () => ({ drawImage }),
        toDataURL: dataUrl,
        toBlob: () => {},
      }) as unknown as PictureCanvas,
  };
  return { env, close, drawImage };
}

describe('makeThumbnail', () => {
  it('answers the canvas size and the kept data URL, and releases the decoded picture', async () => {
    const { env, close, drawImage } = fakeCanvasEnv(3000, 500, (t) => url(t, 3000));
    await expect(makeThumbnail(new Blob(['x']), env)).resolves.toEqual({
      thumb: url('image/webp', 3000),
      w: 64,
      h: 24,
    });
    expect(drawImage).toHaveBeenCalledWith({}, 750, 0, 1500, 500, 0, 0, 64, 24);
    expect(close).toHaveBeenCalled();
  });

  it('an over-long answer of every step still ends as the last WebP', async () => {
    const { env } = fakeCanvasEnv(64, 64, (t) => url(t, THUMB_LIMIT + 1));
    expect((await makeThumbnail(new Blob(['x']), env)).thumb).toBe(url('image/webp', THUMB_LIMIT + 1));
  });

  it('a picture without pixels is refused and still released', async () => {
    const { env, close } = fakeCanvasEnv(0, 0, (t) => url(t, 10));
    await expect(makeThumbnail(new Blob(['x']), env)).rejects.toThrow('Canvas rendering is unavailable');
    expect(close).toHaveBeenCalled();
  });
});
