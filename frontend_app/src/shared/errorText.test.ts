import { describe, expect, it } from 'vitest';
import { errorText } from '.';

describe('errorText', () => {
  // The copies disagreed on thrown texts (some showed the fallback), blank
  // messages (some showed nothing) and the host's plain-object rejections.
  it.each([
    [new Error('Disk full'), 'Disk full'],
    [new Error('  Disk full\n'), 'Disk full'],
    [new Error(''), 'Could not save'],
    [new Error('   '), 'Could not save'],
    ['Disk full', 'Disk full'],
    ['', 'Could not save'],
    [{ message: 'Folder is read-only' }, 'Folder is read-only'],
    [{ message: 42 }, 'Could not save'],
    [{}, 'Could not save'],
    [null, 'Could not save'],
    [undefined, 'Could not save'],
    [404, 'Could not save'],
  ])('%j reads %j', (error, text) => {
    expect(errorText(error, 'Could not save')).toBe(text);
  });
});
