import { describe, expect, it } from 'vitest';
import type { NodeAttachment } from '../../map';
import { renderNoteHtml } from './renderNoteHtml';

const ORIGIN = 'http://localhost:3000';
const render = (text: string, numberTasks = false) => renderNoteHtml(text, { ownOrigin: ORIGIN, numberTasks });
const squash = (html: string) => html.replace(/\n/g, '');

describe('renderNoteHtml against hostile notes', () => {
  // The filter-evasion cases: each note is what an attacker could put in a
  // shared or imported map; the right column is all that may reach the page.
  it.each([
    ['script element', '<script>alert(1)</script>', ''],
    ['script with a remote source', '<SCRIPT SRC=http://xss.example/x.js></SCRIPT>', ''],
    [
      'event handler on a picture',
      '<img src=x onerror=alert(1)>',
      '<div class="mm-notes-inline-image-fallback">Image preview unavailable</div>',
    ],
    [
      'javascript picture',
      `<IMG SRC="javascript:alert('XSS');">`,
      '<div class="mm-notes-inline-image-fallback">Image preview unavailable</div>',
    ],
    ['javascript link', '[x](javascript:alert(1))', '<p><a>x</a></p>'],
    ['javascript link in mixed case', '[x](JaVaScRiPt:alert(1))', '<p><a>x</a></p>'],
    ['javascript with zero and a slash', '[x](javascript:0/alert(1))', '<p><a>x</a></p>'],
    ['encoded tab inside the scheme', '<a href="jav&#x09;ascript:alert(1)">x</a>', '<p><a>x</a></p>'],
    [
      'scheme as decimal entities',
      '<a href="&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;alert(1)">x</a>',
      '<p><a>x</a></p>',
    ],
    ['spaces and a control character before it', '<a href=" &#14;  javascript:alert(1)">x</a>', '<p><a>x</a></p>'],
    ['entity colon in Markdown', '[x](javascript&#58;alert(1))', '<p><a>x</a></p>'],
    ['vbscript', '<a href="vbscript:msgbox(1)">x</a>', '<p><a>x</a></p>'],
    [
      'handler and target on an allowed link',
      '<a href="https://ok.example" onclick="alert(1)" target="_top">ok</a>',
      '<p><a href="https://ok.example">ok</a></p>',
    ],
    ['SVG with onload', '<svg onload=alert(1)><circle r=5 /></svg>', '<p></p>'],
    ['SVG link', '<svg><a xlink:href="javascript:alert(1)"><text>x</text></a></svg>', '<p></p>'],
    [
      'MathML namespace confusion',
      '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>',
      '<p></p>',
    ],
    ['MathML href', '<math href="javascript:alert(1)">CLICKME</math>', '<p></p>'],
    [
      'noscript title break-out',
      '<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>',
      '<p></p><p></p>',
    ],
    ['style element', '<style>body{display:none}</style>hi', 'hi'],
    [
      'style attribute with a script address',
      '<p style="background:url(javascript:alert(1))">styled</p>',
      '<p>styled</p>',
    ],
    ['style attribute covering the page', '<div style="position:fixed;inset:0">cover</div>', '<div>cover</div>'],
    ['a class of the app itself', '<span class="mm-overlay mm-notes-task-item">x</span>', '<p><span>x</span></p>'],
    [
      'the notes panel class, drawn fixed mid-screen',
      '<div class="mm-notes-modal"><a href="https://evil.example">Sign in again</a></div>',
      '<div><a href="https://evil.example">Sign in again</a></div>',
    ],
    [
      'classes the renderer writes, typed by hand',
      '<p class="mm-notes-inline-image-wrap is-missing">p</p><code class="language-js mm-notes-modal">c</code>',
      '<p>p</p><code class="language-js">c</code>',
    ],
    [
      'form with a password field',
      '<form action="https://evil.example"><input name="p" type="password"><button>Go</button></form>',
      'Go',
    ],
    ['other form controls', '<textarea>t</textarea><select><option>o</option></select>', 'to'],
    ['a typed checkbox is no task', '<input type="checkbox" checked>', ''],
    [
      'frames and plug-ins',
      '<iframe src="https://evil.example"></iframe><object data="x"></object><embed src="x">',
      '',
    ],
    [
      'base and refresh',
      '<base href="https://evil.example/"><meta http-equiv="refresh" content="0;url=javascript:alert(1)">',
      '',
    ],
    [
      'toggle handler',
      '<details open ontoggle=alert(1)><summary>s</summary>b</details>',
      '<details open=""><summary>s</summary>b</details>',
    ],
    [
      'remote picture becomes a link',
      '![pic](https://tracker.example/p.png)',
      '<p><a href="https://tracker.example/p.png" class="mm-notes-remote-image">pic</a></p>',
    ],
    [
      'remote picture without alt text',
      '![](http://tracker.example/p.png)',
      '<p><a href="http://tracker.example/p.png" class="mm-notes-remote-image">http://tracker.example/p.png</a></p>',
    ],
    [
      'data picture',
      '![x](data:image/png;base64,AAAA)',
      '<p></p><div class="mm-notes-inline-image-fallback">Image preview unavailable: x</div><p></p>',
    ],
    ['data link', '[x](data:text/html;base64,PHNjcmlwdD4=)', '<p><a>x</a></p>'],
    [
      'blob of another origin',
      '<a href="blob:https://evil.example/1">x</a><img src="blob:https://evil.example/2">',
      '<p><a>x</a></p><div class="mm-notes-inline-image-fallback">Image preview unavailable</div><p></p>',
    ],
    [
      'blob picture of this page',
      '<img src="blob:http://localhost:3000/1">',
      '<img src="blob:http://localhost:3000/1">',
    ],
    ['relative and fragment links', '<a href="/vaults">in</a> <a href="#x">frag</a>', '<p><a>in</a> <a>frag</a></p>'],
    [
      'mail and telephone links',
      '[m](mailto:a@b.c) [t](tel:+1)',
      '<p><a href="mailto:a@b.c">m</a> <a href="tel:+1">t</a></p>',
    ],
    ['code stays text', '`<script>x</script>`', '<p><code>&lt;script&gt;x&lt;/script&gt;</code></p>'],
  ])('%s', (_, note, expected) => {
    expect(squash(render(note))).toBe(expected);
  });
});

describe('renderNoteHtml tasks', () => {
  it('numbers only the task boxes outside code, in document order', () => {
    const note = ['[ ] bare', '```', '- [ ] in code', '```', '- [x] listed', '<input type="checkbox">'].join('\n');
    const html = squash(render(note, true));
    expect(html).toBe(
      '<ul><li class="mm-notes-task-item"><input type="checkbox" class="mm-notes-task" data-task-index="0"> bare</li></ul>' +
        '<pre><code>- [ ] in code</code></pre>' +
        '<ul><li class="mm-notes-task-item"><input checked="" type="checkbox" class="mm-notes-task" data-task-index="1"> listed</li></ul>',
    );
  });

  it('leaves the boxes disabled and unnumbered without numbering', () => {
    expect(squash(render('- [ ] a'))).toBe('<ul><li><input disabled="" type="checkbox"> a</li></ul>');
  });
});

describe('renderNoteHtml file references', () => {
  const photo: NodeAttachment = {
    attachment_id: '0b9e2c5f-1a2b-4c3d-8e9f-0a1b2c3d4e5f',
    name: 'Photo.png',
    content_type: 'image/png',
    size_bytes: 10,
    preview_kind: 'image',
  };
  const report: NodeAttachment = {
    attachment_id: 'local-7d1e2c5f-1a2b-4c3d-8e9f-0a1b2c3d4e5f',
    name: 'report.pdf',
    content_type: 'application/pdf',
    size_bytes: 10,
    uploaded_at: '2026-01-02T00:00:00Z',
  };
  const olderReport: NodeAttachment = {
    ...report,
    attachment_id: 'aaaaaaaa-0000',
    uploaded_at: '2025-01-01T00:00:00Z',
  };
  const previews = new Map([[photo.attachment_id, `blob:${ORIGIN}/p1`]]);
  const withFiles = (note: string, loaded = previews) =>
    squash(renderNoteHtml(note, { ownOrigin: ORIGIN, attachments: [olderReport, photo, report], previewUrls: loaded }));

  it.each([
    [
      'a picture with a loaded preview is shown inline',
      `![Photo.png](attachment://${photo.attachment_id})`,
      `<p><img src="blob:${ORIGIN}/p1" alt="Photo.png" class="mm-notes-inline-image"></p>`,
    ],
    [
      'a link to a picture becomes the picture',
      `[Photo](attachment://${photo.attachment_id})`,
      `<p></p><div class="mm-notes-inline-image-wrap"><img class="mm-notes-inline-image" src="blob:${ORIGIN}/p1" alt="Photo.png"></div><p></p>`,
    ],
    [
      'a file link found by its label points at the newest file of that name',
      '[Attachment: Report.PDF](attachment://ffffffff-ffff-0000)',
      `<p><a href="attachment://${report.attachment_id}" class="mm-notes-attachment-link">Attachment: Report.PDF</a></p>`,
    ],
    [
      'an unknown file keeps its text and is marked missing',
      '[Attachment: gone.txt](attachment://ffffffff-ffff-0000)',
      '<p><a href="attachment://ffffffff-ffff-0000" class="mm-notes-attachment-link is-missing">Attachment: gone.txt</a></p>',
    ],
    [
      'an unknown picture says so',
      '![lost](attachment://ffffffff-ffff-0000)',
      '<p></p><div class="mm-notes-inline-image-fallback">Image preview unavailable</div><p></p>',
    ],
  ])('%s', (_, note, expected) => {
    expect(withFiles(note)).toBe(expected);
  });

  it('keeps a link to a file whose preview is a generated card', () => {
    const card: NodeAttachment = {
      ...report,
      attachment_id: 'c0ffee00-1a2b-4c3d',
      preview_kind: 'card',
      preview_content_type: 'image/svg+xml',
    };
    const html = squash(
      renderNoteHtml(`[Attachment: report.pdf](attachment://${card.attachment_id})`, {
        ownOrigin: ORIGIN,
        attachments: [card],
        previewUrls: new Map([[card.attachment_id, `blob:${ORIGIN}/card`]]),
      }),
    );
    expect(html).toBe(
      `<p><a href="attachment://${card.attachment_id}" class="mm-notes-attachment-link">Attachment: report.pdf</a></p>`,
    );
  });

  it('names a known picture whose preview is not loaded', () => {
    expect(withFiles(`![x](attachment://${photo.attachment_id})`, new Map())).toBe(
      '<p></p><div class="mm-notes-inline-image-fallback">Image preview unavailable: Photo.png</div><p></p>',
    );
  });
});
