import { describe, expect, it, vi } from 'vitest';
import {
  BLOCKED_LINK_SCHEMES,
  handleRenderedLinkClick,
  isAllowedNoteUri,
  isBlockedLink,
  linkScheme,
  normalizeWebLink,
  openExternalLink,
} from '.';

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

describe('openExternalLink', () => {
  it.each([
    ['https://example.com/a?b=1#c', 'https://example.com/a?b=1#c'],
    ['http://example.com', 'http://example.com/'],
    ['  HTTPS://EXAMPLE.COM/x  ', 'https://example.com/x'],
    ['mailto:me@example.com', 'mailto:me@example.com'],
    ['javascript:0/alert(1)', null],
    ['JaVaScRiPt:alert(1)', null],
    ['java\tscript:alert(1)', null],
    ['java\u0000script:alert(1)', null],
    ['  javascript:alert(1)', null],
    ['vbscript:msgbox(1)', null],
    ['data:text/html;base64,PHNjcmlwdD4=', null],
    ['blob:https://example.com/0b9e', null],
    ['file:///etc/passwd', null],
    ['about:blank', null],
    ['cbn://app/index.html', null],
    ['tel:+441234', null],
    ['ftp://example.com/f', null],
    ['attachment://0b9e2c5f-1a2b-4c3d-8e9f-0a1b2c3d4e5f', null],
    ['example.com/relative', null],
    ['//evil.example/x', null],
    ['', null],
  ])('%j opens %j', (url, expected) => {
    const open = vi.fn();
    expect(openExternalLink(url, open)).toBe(expected !== null);
    if (expected === null) expect(open).not.toHaveBeenCalled();
    else expect(open).toHaveBeenCalledWith(expected, '_blank', 'noopener,noreferrer');
  });

  it('ignores a refused pop-up', () => {
    const open = vi.fn(() => {
      throw new Error('blocked');
    });
    expect(() => openExternalLink('https://example.com', open)).not.toThrow();
  });
});

describe('rendered link clicks', () => {
  const click = (html: string, selector: string) => {
    document.body.innerHTML = html;
    const target = document.querySelector(selector);
    const event = { target, preventDefault: vi.fn(), stopPropagation: vi.fn() };
    const openAttachment = vi.fn();
    const open = vi.fn();
    handleRenderedLinkClick(event, openAttachment, open);
    return { event, openAttachment, open };
  };

  it('opens a web link from any element inside it, never navigating the app', () => {
    const { event, open, openAttachment } = click('<a href="https://example.com/x"><b>bold</b></a>', 'b');
    expect(event.preventDefault).toHaveBeenCalled();
    expect(event.stopPropagation).toHaveBeenCalled();
    expect(open).toHaveBeenCalledWith('https://example.com/x', '_blank', 'noopener,noreferrer');
    expect(openAttachment).not.toHaveBeenCalled();
  });

  it('hands a file reference to the app, not to the outside', () => {
    const { open, openAttachment } = click('<a href="attachment://local-0b9e2c5f-1a2b">f</a>', 'a');
    expect(openAttachment).toHaveBeenCalledWith('local-0b9e2c5f-1a2b');
    expect(open).not.toHaveBeenCalled();
  });

  it('stops a blocked link and opens nothing; a click outside links is left alone', () => {
    const blocked = click('<a href="javascript:alert(1)">x</a>', 'a');
    expect(blocked.event.preventDefault).toHaveBeenCalled();
    expect(blocked.open).not.toHaveBeenCalled();
    const plain = click('<p>text</p>', 'p');
    expect(plain.event.preventDefault).not.toHaveBeenCalled();
  });
});

describe('addresses a rendered note may keep', () => {
  const own = 'https://app.example';
  it.each([
    ['https://example.com', true],
    ['HTTP://example.com', true],
    ['mailto:a@b.c', true],
    ['tel:+441234', true],
    ['attachment://0b9e2c5f-1a2b', true],
    ['blob:https://app.example/5d1c', true],
    ['blob:https://evil.example/5d1c', false],
    ['blob:null/5d1c', false],
    ['data:image/png;base64,AAAA', false],
    ['javascript:alert(1)', false],
    ['java\nscript:alert(1)', false],
    ['/vaults', false],
    ['#top', false],
    ['ftp://example.com', false],
  ])('%j: %s', (uri, kept) => {
    expect(isAllowedNoteUri(uri, own)).toBe(kept);
  });
});
