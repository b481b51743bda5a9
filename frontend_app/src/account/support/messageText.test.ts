import { describe, expect, it } from 'vitest';
import { badgeText } from './SupportInbox';
import { messagePreviewText, titleCaseIdentifier } from './messageText';
import { renderMessageMarkdown } from './renderMessageMarkdown';

describe('message texts', () => {
  it.each([
    ['# Hello\n> quoted line', 'Hello quoted line'],
    ['- one\n\n*  two   words', 'one two words'],
    ['', ''],
  ])('previews %j as %j', (text, expected) => {
    expect(messagePreviewText(text)).toBe(expected);
  });

  it('cuts a long preview to 140 characters, end-trimmed, with an ellipsis', () => {
    const body = `${'a'.repeat(139)} ${'b'.repeat(60)}`;
    expect(messagePreviewText(body)).toBe(`${'a'.repeat(139)}…`);
  });

  it('title-cases identifiers and caps the badge at 99+', () => {
    expect(titleCaseIdentifier('share_created')).toBe('Share Created');
    expect([badgeText(7), badgeText(99), badgeText(100)]).toEqual(['7', '99', '99+']);
  });
});

describe('rendered messages', () => {
  it('drops scripts, handlers, pictures and script or relative addresses; kept links open outside', () => {
    const html = renderMessageMarkdown(
      [
        '<script>alert(1)</script><p onclick="x()">hi</p>',
        '<img src="https://example.org/t.png">',
        '[bad](javascript:alert(1)) [app](/vaults) [file](file:///etc/passwd) [own](cbn://app/x)',
        '[ok](https://example.org/help) <a href="mailto:help@example.org">mail</a>',
      ].join('\n\n'),
    );
    const doc = new DOMParser().parseFromString(html, 'text/html');
    expect(doc.querySelector('script, img, [onclick]')).toBeNull();
    const links = Array.from(doc.querySelectorAll('a'));
    expect(links.map((a) => [a.textContent, a.getAttribute('href')])).toEqual([
      ['bad', null],
      ['app', null],
      ['file', null],
      ['own', null],
      ['ok', 'https://example.org/help'],
      ['mail', 'mailto:help@example.org'],
    ]);
    for (const a of links.filter((l) => l.hasAttribute('href'))) {
      expect(a.getAttribute('target')).toBe('_blank');
      expect(a.getAttribute('rel')).toBe('noopener noreferrer nofollow');
    }
    expect(doc.querySelectorAll('a[target]').length).toBe(2);
  });

  it('shows level 1 and 2 headings as plain text and keeps single line breaks', () => {
    const html = renderMessageMarkdown('# Big\n## Less\n### Kept\nline one\nline two');
    expect(html).not.toMatch(/<h[12]/);
    expect(html).toContain('Big');
    expect(html).toContain('<h3>Kept</h3>');
    expect(html).toContain('line one<br>');
  });
});
