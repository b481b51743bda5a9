import { describe, expect, it } from 'vitest';
import { DEFAULT_SHARE_FORM, safeFileName, shareExpiry, shareFormProblem, shareName } from './shareRoads';

const form = (patch: Partial<typeof DEFAULT_SHARE_FORM>) => ({
  ...DEFAULT_SHARE_FORM,
  passphrase: 'a long passphrase',
  passphraseConfirm: 'a long passphrase',
  ...patch,
});
const now = new Date(Date.UTC(2026, 0, 1));

describe('share form', () => {
  it.each([
    [
      '12 blanks',
      form({ passphrase: ' '.repeat(12), passphraseConfirm: ' '.repeat(12) }),
      'A share passphrase is required.',
    ],
    [
      '11 characters',
      form({ passphrase: 'abcdefghijk', passphraseConfirm: 'abcdefghijk' }),
      'Use a share passphrase of at least 12 characters, or press Generate.',
    ],
    [
      'a different confirmation',
      form({ passphraseConfirm: 'another one!!' }),
      'The share passphrase confirmation does not match.',
    ],
    ['400 days', form({ expiresInDays: '400' }), null],
    ['too many days', form({ expiresInDays: '99999999' }), 'Choose an expiry of at most 36500 days.'],
    ['too many days but never expiring', form({ expiresInDays: '99999999', neverExpires: true }), null],
    ['blanks around the passphrase', form({ passphrase: '  spaced out  ', passphraseConfirm: '  spaced out  ' }), null],
  ])('%s', (_what, f, problem) => {
    expect(shareFormProblem(f)).toBe(problem);
  });

  it.each([
    [{ neverExpires: true }, undefined],
    [{ expiresInDays: '' }, undefined],
    [{ expiresInDays: '0' }, undefined],
    [{ expiresInDays: '-3' }, undefined],
    [{ expiresInDays: '7' }, '2026-01-08T00:00:00.000Z'],
    [{ expiresInDays: '400' }, '2027-02-05T00:00:00.000Z'],
  ])('expiry of %j is %s', (patch, expected) => {
    expect(shareExpiry(form(patch), now)).toBe(expected);
  });

  it('names an emptied file name after the title', () => {
    expect(shareName(form({ name: '  ' }), 'Plans')).toBe('Plans.cbnshare');
    expect(shareName(form({ name: '' }), '')).toBe('vault.cbnshare');
  });

  it.each([
    ['../../etc/passwd', 'passwd'],
    ['C:\\Users\\x\\evil.exe', 'evil.exe'],
    ['re\u0000port\u001b.pdf', 'report.pdf'],
    ['..', 'download'],
    ['', 'download'],
  ])('saves %j as %j', (name, saved) => {
    expect(safeFileName(name)).toBe(saved);
  });
});
