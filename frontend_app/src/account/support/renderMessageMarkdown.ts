// Message Markdown to HTML. Support texts come from outside the user's own
// documents, so they get a narrower allow-list than notes: no pictures, no
// classes, no form controls, and links only to the addresses a note may
// link (web, mail, telephone). Relative links lose their address, so a
// message can never point into the app's own routes; clicks on the links
// that stay go through the link policy (`handleRenderedLinkClick`).
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { Marked } from 'marked';
import { isAllowedNoteUri } from '../../links';

export const MESSAGE_MARKDOWN_TAGS: readonly string[] = Object.freeze([
  'p',
  'br',
  'strong',
  'em',
  'del',
  'code',
  'pre',
  'blockquote',
  'ul',
  'ol',
  'li',
  'h3',
  'h4',
  'h5',
  'h6',
  'a',
  'hr',
  'table',
  'thead',
  'tbody',
  'tr',
  'th',
  'td',
]);

const converter = new Marked({ gfm: true, breaks: true, async: false });

let purifier: Purifier | null = null;

function sanitiser(): Purifier {
  if (purifier) return purifier;
  const made = DOMPurify(window);
  made.addHook('uponSanitizeAttribute', (_node, data) => {
    if (data.attrName !== 'href') return;
    // No page origin: pictures and blob addresses have no place in a message.
    if (!isAllowedNoteUri(data.attrValue, '') || data.attrValue.trim().toLowerCase().startsWith('attachment:')) {
      data.keepAttr = false;
    }
  });
  made.addHook('afterSanitizeAttributes', (node) => {
    if (node.tagName === 'A' && node.hasAttribute('href')) {
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer nofollow');
    }
  });
  purifier = made;
  return made;
}

/** Sanitised HTML of a message's Markdown. */
export function renderMessageMarkdown(text: string | null | undefined): string {
  const html = converter.parse(text ?? '') as string;
  return sanitiser().sanitize(html, {
    ALLOWED_TAGS: [...MESSAGE_MARKDOWN_TAGS],
    ALLOWED_ATTR: ['href', 'title'],
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    KEEP_CONTENT: true,
  });
}
