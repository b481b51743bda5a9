import { describe, expect, it } from 'vitest';
import { exportFileName } from './exportFileName';

describe('exportFileName', () => {
  it.each([
    ['base title first', { baseTitle: 'Plan', title: 'Other', fallback: 'vault' }, 'Plan'],
    ['blank base falls to title', { baseTitle: '  ', title: 'Trip', fallback: 'vault' }, 'Trip'],
    ['all blank gives fallback', { baseTitle: '', title: ' ', fallback: 'vault' }, 'vault'],
    ['unsafe runs become one hyphen', { title: 'a/b\\:c*?"<>|d', fallback: 'vault' }, 'a-b-c-d'],
    ['white space collapsed and trimmed', { title: '  road \t map \n ', fallback: 'vault' }, 'road map'],
    ['version appended', { title: 'Plan', fallback: 'vault', versionLabel: 'v7' }, 'Plan-v7'],
    ['version with space and capital', { title: 'Plan', fallback: 'vault', versionLabel: ' V 12 ' }, 'Plan-v12'],
    ['date label adds nothing', { title: 'Plan', fallback: 'vault', versionLabel: 'v 12/15/2026' }, 'Plan'],
    ['already ends with -v7', { title: 'Plan-v7', fallback: 'vault', versionLabel: 'v7' }, 'Plan-v7'],
    ['already ends with _V7', { title: 'Plan_V7', fallback: 'vault', versionLabel: 'v7' }, 'Plan_V7'],
    ['already ends with space v7', { title: 'Plan v7', fallback: 'vault', versionLabel: 'v7' }, 'Plan v7'],
    ['another number is appended', { title: 'Plan-v6', fallback: 'vault', versionLabel: 'v7' }, 'Plan-v6-v7'],
    [
      'colon and slash in a title',
      { baseTitle: 'Q3: plan/draft', fallback: 'mindmap', versionLabel: 'v12' },
      'Q3- plan-draft-v12',
    ],
    ['controls dropped', { title: 'a\u0000b\u0007c\u007f\u0085d\u001b[31m', fallback: 'vault' }, 'abcd[31m'],
    [
      'bidirectional overrides dropped',
      { title: 'report\u202egpj.exe\u2066\u200f', fallback: 'vault' },
      'reportgpj.exe',
    ],
    ['a title of controls only is blank', { baseTitle: '\u202e\u0001', title: 'Trip', fallback: 'vault' }, 'Trip'],
    ['bare v7 name gets the suffix', { title: 'v7', fallback: 'vault', versionLabel: 'v7' }, 'v7-v7'],
  ])('%s', (_name, input, expected) => {
    expect(exportFileName(input)).toBe(expected);
  });
});
