// XML reading shared by the file readers. DOMParser is the browser's (and
// jsdom's in tests); everything else in the readers is plain code.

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

const FOLDED_EDGES = /^[ \t\r\n]+|[ \t\r\n]+$/g;

/** Spaces around line breaks removed, trimmed; no-break spaces stay. */
export function tidyLines(text: string): string {
  return text
    .split('\n')
    .map((line) => line.replace(FOLDED_EDGES, ''))
    .join('\n')
    .replace(FOLDED_EDGES, '');
}
