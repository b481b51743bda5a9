import { describe, expect, it } from 'vitest';
import { BLOCKED_LINK_SCHEMES, isBlockedLink, linkScheme, normalizeWebLink } from './links';

describe('web link policy', () => {
  it.each([
    ['example.com/path', 'https://example.com/path'],
    ['  example.com  ', 'https://example.com'],
    ['localhost:8080/x', 'https://localhost:8080/x'],
    ['host:443', 'https://host:443'],
    ['https://a.example/?q=1', 'https://a.example/?q=1'],
    ['mailto:me@example.com', 'mailto:me@example.com'],
    ['HTTP://A.EXAMPLE', 'HTTP://A.EXAMPLE'],
    ['javascript:alert(1)', null],
    [' JavaScript:alert(1)', null],
    ['java\tscript:alert(1)', null],
    ['\u0000javascript:alert(1)', null],
    ['vbscript:x', null],
    ['data:text/html,<script>x</script>', null],
    ['file:///etc/passwd', null],
    ['blob:https://a/b', null],
    ['about:blank', null],
    ['asset://x', null],
    ['ipc://x', null],
    ['cbn://app/index.html', null],
    ['', null],
    ['  \n\t ', null],
  ])('%j opens as %j', (typed, expected) => {
    expect(normalizeWebLink(typed)).toBe(expected);
  });

  it('blocks nine schemes, judged as a browser would read the address', () => {
    expect(BLOCKED_LINK_SCHEMES).toHaveLength(9);
    expect(isBlockedLink('java\nscript:alert(1)')).toBe(true);
    expect(isBlockedLink('https://example.com')).toBe(false);
    expect(isBlockedLink('example.com')).toBe(false);
    expect(linkScheme('a+b.c-d:rest')).toBe('a+b.c-d');
    expect(linkScheme('1abc:rest')).toBeNull();
  });
});
