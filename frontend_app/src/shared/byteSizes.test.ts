import { describe, expect, it } from 'vitest';
import { decimalByteSize, wholeByteSize } from '.';

describe('byte sizes', () => {
  // The version history once wrote its sizes in the browser's locale
  // ("1,024.0 KB"), the lobby not; a size that was not a number read "NaN MB".
  it.each([
    [0, '0 B', '0 B'],
    [1000, '1000 B', '1000 B'],
    [1023, '1023 B', '1023 B'],
    [1024, '1 KB', '1.0 KB'],
    [1536, '2 KB', '1.5 KB'],
    [1048575, '1024 KB', '1024.0 KB'],
    [1048576, '1 MB', '1.00 MB'],
    [5 * 1048576 + 524288, '6 MB', '5.50 MB'],
    [1234 * 1048576, '1234 MB', '1234.00 MB'],
    [Number.NaN, '0 B', '0 B'],
  ])('%d bytes read %s whole and %s decimal', (bytes, whole, decimal) => {
    expect(wholeByteSize(bytes)).toBe(whole);
    expect(decimalByteSize(bytes)).toBe(decimal);
  });
});
