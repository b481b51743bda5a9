// Note Markdown to the HTML the Read mode and the hover card show. The
// converter's output is worked on in an inert document (nothing loads,
// nothing runs), file references are resolved there, and an allow-list
// sanitiser has the last word on every tag, attribute and address.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { Marked } from 'marked';
import { attachmentIdOf, ATTACHMENT_SCHEME, isAllowedNoteUri } from '../../links';
import type { NodeAttachment } from '../../map';
import { imageUnavailableFor, NOTES_TEXTS } from './messages';
import { AttachmentIndex, isPictureAttachment } from './noteAttachments';
import { NOTE_MARKDOWN_OPTIONS, noteTokens } from './taskLines';

export interface RenderNoteOptions {
  /** Every file the editor knows (`knownAttachments`). */
  attachments?: Iterable<NodeAttachment>;
  /** File id to a loaded, displayable preview address. */
  previewUrls?: ReadonlyMap<string, string>;
  /** Number the task boxes for toggling (Read mode); else they stay disabled. */
  numberTasks?: boolean;
  /** The page's origin: only picture addresses this page made ("blob:<origin>/…") are kept. */
  ownOrigin?: string;
}

const ALLOWED_TAGS = [
  'a',
  'b',
  'blockquote',
  'br',
  'code',
  'del',
  'details',
  'div',
  'em',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'hr',
  'i',
  'img',
  'input',
  'kbd',
  'li',
  'mark',
  'ol',
  'p',
  'pre',
  's',
  'span',
  'strong',
  'sub',
  'summary',
  'sup',
  'table',
  'tbody',
  'td',
  'th',
  'thead',
  'tr',
  'u',
  'ul',
];
const ALLOWED_ATTR = [
  'href',
  'src',
  'alt',
  'title',
  'class',
  'type',
  'checked',
  'disabled',
  'data-task-index',
  'start',
  'align',
  'colspan',
  'rowspan',
  'open',
];
const URI_ATTRIBUTES = new Set(['href', 'src']);
// The sanitiser's own address test, wide on purpose (it also judges plain
// attribute values); the hook below has the strict word on href and src.
const SANITISER_URI =
  /^(?:(?:https?|mailto|tel|blob|data|attachment):|(?!(?:javascript|vbscript|file):)[a-z][a-z0-9+.-]*:|[^a-z]|[a-z+.-]+(?:[^a-z+.-:]|$))/i;
// The classes this renderer writes, and the code languages the converter
// writes. Any other class of the app's could dress a note up as its own
// controls: "mm-notes-modal" alone draws a fixed panel mid-screen.
const RENDERER_CLASSES = new Set([
  'mm-notes-attachment-link',
  'is-missing',
  'mm-notes-inline-image-wrap',
  'mm-notes-inline-image',
  'mm-notes-inline-image-fallback',
  'mm-notes-remote-image',
  'mm-notes-task',
  'mm-notes-task-item',
]);
const CODE_LANGUAGE = /^language-[\w+-]+$/;
const isNoteClass = (name: string): boolean => RENDERER_CLASSES.has(name) || CODE_LANGUAGE.test(name);
const TASK_MARK = 'data-cbn-task';

let currentTaskMark = '';
const converter = new Marked(NOTE_MARKDOWN_OPTIONS, {
  renderer: {
    // Only boxes the converter draws for task items carry this render's mark;
    // a box typed as raw HTML has none and is dropped like any form control.
    checkbox({ checked }) {
      return `<input ${checked ? 'checked="" ' : ''}disabled="" type="checkbox" ${TASK_MARK}="${currentTaskMark}"> `;
    },
  },
});

let purifier: Purifier | null = null;
let purifierOrigin = '';

function sanitiser(): Purifier {
  if (purifier) return purifier;
  const made = DOMPurify(window);
  made.addHook('uponSanitizeAttribute', (_node, data) => {
    if (data.attrName === 'class') {
      data.attrValue = data.attrValue.split(/\s+/).filter(isNoteClass).join(' ');
      return;
    }
    if (!URI_ATTRIBUTES.has(data.attrName)) return;
    // A picture shows only what this page made; links may point at any allowed address.
    const allowed =
      data.attrName === 'src'
        ? purifierOrigin !== '' && data.attrValue.trim().startsWith(`blob:${purifierOrigin}/`)
        : isAllowedNoteUri(data.attrValue, purifierOrigin);
    if (!allowed) data.keepAttr = false;
  });
  purifier = made;
  return made;
}

function randomMark(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function previewFor(file: NodeAttachment | null, previews: ReadonlyMap<string, string>): string | null {
  if (!file || !isPictureAttachment(file)) return null;
  return previews.get(file.attachment_id) ?? null;
}

function pointAt(element: Element, attribute: string, written: string, file: NodeAttachment | null): void {
  if (file && file.attachment_id !== written)
    element.setAttribute(attribute, `${ATTACHMENT_SCHEME}${file.attachment_id}`);
}

function resolveLinks(doc: Document, index: AttachmentIndex, previews: ReadonlyMap<string, string>): void {
  for (const link of Array.from(doc.querySelectorAll('a[href]'))) {
    const id = attachmentIdOf(link.getAttribute('href') ?? '');
    if (id === null) continue;
    const file = index.resolve(id, link.textContent ?? '');
    pointAt(link, 'href', id, file);
    const preview = previewFor(file, previews);
    if (file && preview) {
      const wrap = doc.createElement('div');
      wrap.className = 'mm-notes-inline-image-wrap';
      const img = doc.createElement('img');
      img.className = 'mm-notes-inline-image';
      img.setAttribute('src', preview);
      img.setAttribute('alt', file.name || file.attachment_id);
      wrap.append(img);
      link.replaceWith(wrap);
      continue;
    }
    link.classList.add('mm-notes-attachment-link');
    if (!file) link.classList.add('is-missing');
  }
}

function fallback(doc: Document, text: string): HTMLElement {
  const div = doc.createElement('div');
  div.className = 'mm-notes-inline-image-fallback';
  div.textContent = text;
  return div;
}

function resolveImages(
  doc: Document,
  index: AttachmentIndex,
  previews: ReadonlyMap<string, string>,
  origin: string,
): void {
  for (const img of Array.from(doc.querySelectorAll('img'))) {
    const src = (img.getAttribute('src') ?? '').trim();
    const alt = img.getAttribute('alt') ?? '';
    const id = attachmentIdOf(src);
    if (id !== null) {
      const file = index.resolve(id, alt);
      pointAt(img, 'src', id, file);
      const preview = previewFor(file, previews);
      if (file && preview) {
        img.classList.add('mm-notes-inline-image');
        img.setAttribute('src', preview);
        continue;
      }
      img.replaceWith(
        fallback(doc, file ? imageUnavailableFor(file.name || file.attachment_id) : NOTES_TEXTS.imageUnavailable),
      );
      continue;
    }
    if (origin !== '' && src.startsWith(`blob:${origin}/`)) continue;
    // A picture from outside would tell its server who reads the note: it
    // becomes a link the reader may choose to open.
    if (/^https?:\/\//i.test(src)) {
      const link = doc.createElement('a');
      link.setAttribute('href', src);
      link.className = 'mm-notes-remote-image';
      link.textContent = alt.trim() !== '' ? alt : src;
      img.replaceWith(link);
      continue;
    }
    img.replaceWith(fallback(doc, alt.trim() !== '' ? imageUnavailableFor(alt) : NOTES_TEXTS.imageUnavailable));
  }
}

/** Classes typed into the note are dropped before the renderer adds its own; only a code block's language stays. */
function dropWrittenClasses(doc: Document): void {
  for (const el of Array.from(doc.body.querySelectorAll('[class]'))) {
    const kept = el.localName === 'code' ? Array.from(el.classList).filter((c) => CODE_LANGUAGE.test(c)) : [];
    if (kept.length > 0) el.setAttribute('class', kept.join(' '));
    else el.removeAttribute('class');
  }
}

function numberTasks(doc: Document, mark: string, number: boolean): void {
  let next = 0;
  for (const box of Array.from(doc.querySelectorAll('input'))) {
    if (box.getAttribute(TASK_MARK) !== mark || box.getAttribute('type') !== 'checkbox') {
      box.remove();
      continue;
    }
    box.removeAttribute(TASK_MARK);
    if (!number) continue;
    box.removeAttribute('disabled');
    box.classList.add('mm-notes-task');
    box.setAttribute('data-task-index', String(next++));
    box.closest('li')?.classList.add('mm-notes-task-item');
  }
}

/** Sanitised HTML of a note, with file links and pictures resolved. */
export function renderNoteHtml(text: string, options: RenderNoteOptions = {}): string {
  const origin = options.ownOrigin ?? (typeof location !== 'undefined' ? location.origin : '');
  const previews = options.previewUrls ?? new Map<string, string>();
  const index = new AttachmentIndex(options.attachments ?? []);
  const mark = randomMark();
  currentTaskMark = mark;
  let html: string;
  try {
    // Drawn from the tokens toggling counts in, so box n is the n-th task toggled.
    html = converter.parser(noteTokens(text));
  } finally {
    currentTaskMark = '';
  }
  // Parsed apart from the shown page: its pictures load nothing and its handlers never run.
  const doc = new DOMParser().parseFromString(`<!doctype html><body>${html}</body>`, 'text/html');
  dropWrittenClasses(doc);
  resolveLinks(doc, index, previews);
  resolveImages(doc, index, previews, origin);
  numberTasks(doc, mark, options.numberTasks === true);
  purifierOrigin = origin;
  const clean = sanitiser().sanitize(doc.body.innerHTML, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    ALLOWED_URI_REGEXP: SANITISER_URI,
    RETURN_DOM: true,
  });
  if (!clean) return '';
  // The only form control a note may hold is a task box.
  for (const input of Array.from(clean.querySelectorAll('input'))) {
    if (input.getAttribute('type') !== 'checkbox') input.remove();
  }
  return clean.innerHTML;
}
