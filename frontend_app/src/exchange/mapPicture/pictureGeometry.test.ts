import { describe, expect, it } from 'vitest';
import { badgeDate, infoBadgeText } from './badges';
import { LEGIBLE_TEXT_PX, pictureScale, pictureSize, pictureTextPx, unionOfBoxes } from './pictureGeometry';

describe('picture size and scale', () => {
  it.each([
    // bounds w × h → W × H, scale, pixels
    [1000, 600, 1080, 760, 2, 2160, 1520],
    [20_000, 300, 20_080, 460, 16_384 / 20_080, 16_384, 375],
    [5000, 5000, 5080, 5160, Math.sqrt(16_000_000 / (5080 * 5160)), 3969, 4031],
    [10.2, 10.2, 91, 171, 2, 182, 342],
  ])('content %d × %d', (bw, bh, W, H, s, pw, ph) => {
    const size = pictureSize({ x: -50, y: 20, width: bw, height: bh }, null);
    expect(size).toEqual({ width: W, height: H });
    const scale = pictureScale(size.width, size.height);
    expect(scale).toBeCloseTo(s, 10);
    expect([Math.round(W * scale), Math.round(H * scale)]).toEqual([pw, ph]);
    expect(Math.round(W * scale) * Math.round(H * scale)).toBeLessThanOrEqual(16_000_000 + W + H);
  });

  it('falls back to the drawing size, then 1200 × 800', () => {
    expect(pictureSize(null, { width: 640.2, height: 480 })).toEqual({ width: 641, height: 480 });
    expect(pictureSize(null, { width: 0, height: 0 })).toEqual({ width: 1200, height: 800 });
    expect(pictureSize(null, null)).toEqual({ width: 1200, height: 800 });
  });

  it('joins the layer boxes, ignoring empty ones', () => {
    expect(
      unionOfBoxes([
        { x: 0, y: 0, width: 0, height: 0 },
        { x: -10, y: 5, width: 20, height: 10 },
        { x: 0, y: -5, width: 30, height: 5 },
      ]),
    ).toEqual({ x: -10, y: -5, width: 40, height: 20 });
    expect(unionOfBoxes([{ x: 3, y: 3, width: 0, height: 0 }])).toBeNull();
  });
});

describe('info badge', () => {
  it('joins the version label and the date, leaving out empty ones', () => {
    const date = badgeDate('2026-03-04T05:06:00Z');
    expect(date).toMatch(/^\S*04\S*2026 05:06$/);
    expect(date).toMatch(/03/);
    expect(infoBadgeText('v7', date)).toBe(`v7  ·  ${date}`);
    expect(infoBadgeText('', date)).toBe(date);
    expect(infoBadgeText(null, '')).toBe('');
  });

  it('uses the current time when the given one cannot be read', () => {
    const now = () => new Date('2025-11-30T23:59:00Z');
    expect(badgeDate('not a date', now)).toBe(badgeDate('2025-11-30T23:59:00Z'));
    expect(badgeDate(null, now)).toMatch(/2025 23:59$/);
  });
});

describe('legible text', () => {
  it('is node text of at least six pixels', () => {
    expect(pictureTextPx(2)).toBe(26);
    expect(pictureTextPx(6 / 13)).toBeCloseTo(LEGIBLE_TEXT_PX);
    // The map of a tall 12,000-node outline: 16,384 pixels over about 230,000 units.
    expect(pictureTextPx(16_384 / 230_000)).toBeLessThan(1);
  });
});
