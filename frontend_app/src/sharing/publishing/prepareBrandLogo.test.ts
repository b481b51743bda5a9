import { describe, expect, it } from 'vitest';
import { logoSize } from './prepareBrandLogo';

describe('logo size', () => {
  it.each([
    [2000, 1000, 512, 256],
    [300, 100, 300, 100],
    [100, 4000, 13, 512],
    [1, 1, 1, 1],
  ])('%i × %i becomes %i × %i', (w, h, ew, eh) => {
    expect(logoSize(w, h)).toEqual({ width: ew, height: eh });
  });
});
