// XML reading shared by the file readers. DOMParser is the browser's (and
// jsdom's in tests); everything else in the readers is plain code.

import { trimNoteEdges } from './xmlText';

/** Entity declarations can expand a small file into gigabytes; such files are refused unread. */
const ENTITY_DECLARATION = /<!ENTITY/i;
const DOCTYPE = /<!DOCTYPE/i;

export const ENTITY_REFUSAL = 'entity declarations are not allowed';

let errorNamespace: string | null | undefined;

/**
 * The namespace of the error element this parser makes (Chromium writes it in
 * XHTML's, Gecko and jsdom in their own), learnt once from a text that cannot
 * parse. A file's own element named "parsererror" has no such namespace.
 */
function parserErrorNamespace(): string | null {
  if (errorNamespace === undefined) {
    const probe = new DOMParser().parseFromString('<', 'application/xml');
    errorNamespace = probe.getElementsByTagName('parsererror')[0]?.namespaceURI ?? null;
  }
  return errorNamespace;
}

/** The parser's error element, when the parse failed. */
function parserError(doc: Document): Element | null {
  const ns = parserErrorNamespace();
  if (ns === null) return null;
  return doc.getElementsByTagNameNS(ns, 'parsererror')[0] ?? null;
}

/**
 * The one line that says what is wrong. Chromium wraps it between two headings
 * of its own ("This page contains the following errors:", "Below is a
 * rendering…"), which mean nothing to someone importing a file.
 */
function parserMessage(error: Element): string {
  const detail = error.getElementsByTagNameNS(error.namespaceURI, 'div')[0] ?? error;
  const line = (detail.textContent ?? '')
    .split('\n')
    .map((l) => l.trim())
    .find((l) => l !== '');
  return line ?? '';
}

/** The parsed document, or throws `prefix` + the parser's message. */
export function parseXml(text: string, prefix: string): Document {
  if (DOCTYPE.test(text) && ENTITY_DECLARATION.test(text)) throw new Error(prefix + ENTITY_REFUSAL);
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  const error = parserError(doc);
  if (error) {
    const message = parserMessage(error);
    throw new Error(prefix + (message !== '' ? message : 'XML parse error'));
  }
  return doc;
}

/** Child elements with this local name, in document order. */
export function childElements(parent: Element, name: string): Element[] {
  const out: Element[] = [];
  for (let c = parent.firstElementChild; c; c = c.nextElementSibling) if (c.localName === name) out.push(c);
  return out;
}

export function firstChild(parent: Element, name: string): Element | null {
  for (let c = parent.firstElementChild; c; c = c.nextElementSibling) if (c.localName === name) return c;
  return null;
}

const BREAK_AFTER = new Set(['p', 'div']);
// Stand-ins until white space is folded; XML text can hold none of them.
const BREAK = '\u0000'; // a <br>: each one is a line break
const KEPT_TAB = '\u0001'; // a tab in preformatted text
const BLOCK_END = '\u0002'; // the end of a <p> or <div>: runs of them merge
const LEAVE_KEPT = Symbol('end of preformatted text');
const BREAK_ENDING_BLOCK = new RegExp(`${BREAK}(?= ?${BLOCK_END})`, 'g');
const BLOCK_END_RUN = new RegExp(`[ ${BLOCK_END}]*${BLOCK_END}[ ${BLOCK_END}]*`, 'g');
const KEEPS_WHITE_SPACE = /(?:^|;)\s*white-space\s*:\s*(?:pre|pre-wrap|break-spaces)\s*(?:;|$)/i;

/** Text of a node whose white space HTML shows as it is. */
function keptWhiteSpace(data: string): string {
  return data.replace(/[\t \n\r]/g, (c) => {
    if (c === '\t') return KEPT_TAB;
    if (c === ' ') return '\u00a0';
    return c === '\n' ? BREAK : '';
  });
}

/**
 * Plain text of rich content read as a DOM, with HTML's white-space rule:
 * <br> and the end of <p> and <div> are line breaks, other markup is dropped,
 * white space is one space except inside a `white-space: pre` style. Walked
 * with a stack, so deep markup cannot overflow. With `paragraphs`, the end of
 * a <p> is a blank line: notes are written as one paragraph per run of blank
 * lines. Block ends in a row make at most one blank line; every <br> counts,
 * except one that ends a block, which only ends it (as HTML shows them).
 */
export function richText(element: Element, paragraphs = false): string {
  let out = '';
  let kept = 0;
  const stack: Array<Node | string | typeof LEAVE_KEPT> = [element];
  while (stack.length > 0) {
    const item = stack.pop() as Node | string | typeof LEAVE_KEPT;
    if (item === LEAVE_KEPT) {
      kept -= 1;
      continue;
    }
    if (typeof item === 'string') {
      out += item;
      continue;
    }
    if (item.nodeType === 3 || item.nodeType === 4) {
      const data = (item as CharacterData).data;
      out += kept > 0 ? keptWhiteSpace(data) : data;
      continue;
    }
    if (item.nodeType !== 1) continue;
    const el = item as Element;
    const name = el.localName.toLowerCase();
    if (name === 'br') {
      out += BREAK;
      continue;
    }
    if (el !== element && BREAK_AFTER.has(name))
      stack.push(paragraphs && name === 'p' ? BLOCK_END + BLOCK_END : BLOCK_END);
    if (KEEPS_WHITE_SPACE.test(el.getAttribute('style') ?? '')) {
      kept += 1;
      stack.push(LEAVE_KEPT);
    }
    const kids = el.childNodes;
    for (let i = kids.length - 1; i >= 0; i -= 1) stack.push(kids[i] as Node);
  }
  // The source's line breaks and indentation are one space, as HTML shows them.
  // A no-break space is a space HTML keeps: it is how indentation and runs of
  // spaces are written, so it becomes a plain space only after the folding.
  const lines = out
    .replace(/[ \t\r\n]+/g, ' ')
    .replace(BREAK_ENDING_BLOCK, BLOCK_END)
    .replace(BLOCK_END_RUN, (run) => (run.split(BLOCK_END).length > 2 ? '\n\n' : '\n'))
    .replaceAll(BREAK, '\n');
  return trimNoteEdges(tidyLines(lines).replaceAll(KEPT_TAB, '\t')).replaceAll('\u00a0', ' ');
}

const FOLDED_EDGES = /^[ \t\r\n]+|[ \t\r\n]+$/g;

/** Spaces around line breaks removed, trimmed; no-break spaces stay. */
export function tidyLines(text: string): string {
  return text
    .split('\n')
    .map((line) => line.replace(FOLDED_EDGES, ''))
    .join('\n')
    .replace(FOLDED_EDGES, '');
}
