import { describe, expect, it } from 'vitest';
import { embedAddress, embedSnippet, pageAddress } from './embedSnippet';

describe('embed snippet', () => {
  it('has the fixed attributes in order', () => {
    expect(embedSnippet('https://x.example/embed/abc')).toBe(
      '<iframe src="https://x.example/embed/abc" width="800" height="600" style="border:0" loading="lazy" allowfullscreen></iframe>',
    );
  });

  it.each([
    ['an address with quotes', 'https://x.example/embed/a"><script>alert(1)</script>', '&quot;&gt;&lt;script&gt;'],
    ['an address with an ampersand', 'https://x.example/embed/a?b=1&c=2', 'b=1&amp;c=2'],
  ])('escapes %s', (_what, src, expected) => {
    const snippet = embedSnippet(src);
    expect(snippet).toContain(expected);
    expect(snippet.match(/"/g)?.length).toBe(10);
  });

  it('encodes the id as one path segment', () => {
    expect(embedAddress('https://x.example', 'a/b"c')).toBe('https://x.example/embed/a%2Fb%22c');
    expect(pageAddress('https://x.example', 'a b')).toBe('https://x.example/p/a%20b');
  });
});
