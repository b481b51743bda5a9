// A light tree of an XML document: elements with their attributes and their
// text, as the ".mm" reader walks them. The browser's parser built a full DOM
// for a large map, and that was most of the time of an import, so plain
// files are read here by a small parser of the common subset of XML. A file
// outside that subset (a document type, namespace prefixes, names beyond
// ASCII, anything malformed) is left to the browser's parser, whose document
// is turned into the same tree, so its answers and its error messages stay
// the browser's.

/** An element: its names, its attributes by qualified name, and its children in order. */
export class XmlElement {
  constructor(
    readonly localName: string,
    /** Name, value, name, value, … */
    private readonly attributes: readonly string[],
    /** Elements and text (character data and CDATA sections alike); comments and instructions are left out. */
    readonly children: XmlContent[] = [],
    /** With its namespace prefix, if any. */
    readonly name: string = localName,
  ) {}

  getAttribute(name: string): string | null {
    const a = this.attributes;
    for (let i = 0; i < a.length; i += 2) if (a[i] === name) return a[i + 1] as string;
    return null;
  }

  hasAttribute(name: string): boolean {
    return this.getAttribute(name) !== null;
  }
}

export type XmlContent = XmlElement | string;

/** Child elements with this local name, in document order. */
export function childElements(parent: XmlElement, name: string): XmlElement[] {
  const out: XmlElement[] = [];
  for (const c of parent.children) if (typeof c !== 'string' && c.localName === name) out.push(c);
  return out;
}

export function firstChild(parent: XmlElement, name: string): XmlElement | null {
  for (const c of parent.children) if (typeof c !== 'string' && c.localName === name) return c;
  return null;
}

/** The first element below `parent` (not `parent` itself) that `matches`, in document order. */
export function firstDescendant(parent: XmlElement, matches: (el: XmlElement) => boolean): XmlElement | null {
  const stack: XmlElement[] = [parent];
  while (stack.length > 0) {
    const el = stack.pop() as XmlElement;
    if (el !== parent && matches(el)) return el;
    for (let i = el.children.length - 1; i >= 0; i -= 1) {
      const c = el.children[i] as XmlContent;
      if (typeof c !== 'string') stack.push(c);
    }
  }
  return null;
}

/** The same tree from a document the browser's parser made. */
export function xmlTreeOf(root: Element): XmlElement {
  const top = new XmlElement(root.localName, attributesOf(root), [], root.tagName);
  const stack: Array<[Element, XmlElement]> = [[root, top]];
  while (stack.length > 0) {
    const [dom, el] = stack.pop() as [Element, XmlElement];
    for (let c = dom.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3 || c.nodeType === 4) el.children.push((c as CharacterData).data);
      else if (c.nodeType === 1) {
        const child = new XmlElement((c as Element).localName, attributesOf(c as Element), [], (c as Element).tagName);
        el.children.push(child);
        stack.push([c as Element, child]);
      }
    }
  }
  return top;
}

function attributesOf(el: Element): string[] {
  const out: string[] = [];
  for (const a of Array.from(el.attributes)) out.push(a.name, a.value);
  return out;
}

// ---- the parser of the common subset -------------------------------------

// Characters XML 1.0 forbids anywhere, lone surrogates among them.
const FORBIDDEN =
  // eslint-disable-next-line no-control-regex -- most of them are control characters
  /[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
// Names of plain ASCII, without a namespace prefix.
const START_TAG = /<([A-Za-z_][\w.-]*)/y;
const ATTRIBUTE = /[ \t\n]+([A-Za-z_][\w.-]*)[ \t\n]*=[ \t\n]*(?:"([^"<]*)"|'([^'<]*)')/y;
const TAG_END = /[ \t\n]*(\/?)>/y;
const END_TAG = /<\/([A-Za-z_][\w.-]*)[ \t\n]*>/y;
// Version 1.0 and, when named, the encoding the file was read in.
const DECLARATION =
  /<\?xml[ \t\n]+version[ \t\n]*=[ \t\n]*(["'])1\.0\1(?:[ \t\n]+encoding[ \t\n]*=[ \t\n]*(["'])[Uu][Tt][Ff]-8\2)?(?:[ \t\n]+standalone[ \t\n]*=[ \t\n]*(["'])(?:yes|no)\3)?[ \t\n]*\?>/y;
const INSTRUCTION_TARGET = /<\?([A-Za-z_][\w.-]*)(?:[ \t\n]|\?>)/y;
const WHITE_SPACE_ONLY = /^[ \t\n]*$/;
const REFERENCE = /&(?:(lt|gt|amp|quot|apos)|#([0-9]+)|#x([0-9A-Fa-f]+));/g;
const PREDEFINED: Record<string, string> = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

/** Thrown inside the parser when the text leaves the subset; caught at its edge. */
class OutsideSubset extends Error {}

function allowedCode(code: number): boolean {
  return (
    code === 0x9 ||
    code === 0xa ||
    code === 0xd ||
    (code >= 0x20 && code <= 0xd7ff) ||
    (code >= 0xe000 && code <= 0xfffd) ||
    (code >= 0x10000 && code <= 0x10ffff)
  );
}

/** Character data with its references read; a bare "&" or a reference to a forbidden character leaves the subset. */
function decoded(raw: string): string {
  if (raw.indexOf('&') === -1) return raw;
  const text = raw.replace(REFERENCE, (_, name?: string, dec?: string, hex?: string) => {
    if (name !== undefined) return PREDEFINED[name] as string;
    const code = dec !== undefined ? Number.parseInt(dec, 10) : Number.parseInt(hex as string, 16);
    if (!allowedCode(code)) throw new OutsideSubset();
    return String.fromCodePoint(code);
  });
  // What is left of an "&" was no reference; decoded ones may hold "&" themselves.
  if (raw.replace(REFERENCE, '').indexOf('&') !== -1) throw new OutsideSubset();
  return text;
}

/** An attribute's value as a parser gives it: white space characters written as such become spaces. */
function attributeValue(raw: string): string {
  return decoded(raw.replace(/[\t\n]/g, ' '));
}

/**
 * The tree of `text`, or null when the text is not in the subset read here
 * (the caller then asks the browser's parser, which also explains errors).
 */
export function readXmlTree(source: string): XmlElement | null {
  if (source.charCodeAt(0) === 0xfeff || FORBIDDEN.test(source)) return null;
  try {
    return parse(source.replace(/\r\n?/g, '\n'));
  } catch (error) {
    if (error instanceof OutsideSubset) return null;
    throw error;
  }
}

function parse(text: string): XmlElement {
  const open: XmlElement[] = [];
  let root: XmlElement | null = null;
  let i = 0;
  if (text.startsWith('<?xml')) {
    DECLARATION.lastIndex = 0;
    if (!DECLARATION.test(text)) throw new OutsideSubset();
    i = DECLARATION.lastIndex;
  }
  const n = text.length;
  while (i < n) {
    const lt = text.indexOf('<', i);
    const end = lt === -1 ? n : lt;
    if (end > i) {
      const raw = text.slice(i, end);
      const parent = open[open.length - 1];
      if (parent) {
        if (raw.indexOf(']]>') !== -1) throw new OutsideSubset();
        parent.children.push(decoded(raw));
      } else if (!WHITE_SPACE_ONLY.test(raw)) throw new OutsideSubset();
    }
    if (lt === -1) break;
    const next = text.charCodeAt(lt + 1);
    if (next === 0x2f /* / */) {
      END_TAG.lastIndex = lt;
      const m = END_TAG.exec(text);
      const closing = open.pop();
      if (!m || !closing || closing.localName !== m[1]) throw new OutsideSubset();
      i = END_TAG.lastIndex;
    } else if (next === 0x21 /* ! */) {
      i = skipMarkup(text, lt, open[open.length - 1]);
    } else if (next === 0x3f /* ? */) {
      INSTRUCTION_TARGET.lastIndex = lt;
      const m = INSTRUCTION_TARGET.exec(text);
      if (!m || (m[1] as string).toLowerCase() === 'xml') throw new OutsideSubset();
      const close = text.indexOf('?>', lt + 2);
      if (close === -1) throw new OutsideSubset();
      i = close + 2;
    } else {
      const element = startTag(text, lt);
      i = element.next;
      const parent = open[open.length - 1];
      if (parent) parent.children.push(element.el);
      else if (root) throw new OutsideSubset();
      else root = element.el;
      if (!element.empty) open.push(element.el);
    }
  }
  if (!root || open.length > 0) throw new OutsideSubset();
  return root;
}

/** A comment (left out) or a CDATA section (text); anything else after "<!" leaves the subset. */
function skipMarkup(text: string, lt: number, parent: XmlElement | undefined): number {
  if (text.startsWith('<!--', lt)) {
    const close = text.indexOf('-->', lt + 4);
    // "--" may not stand inside a comment.
    const body = close === -1 ? '' : text.slice(lt + 4, close);
    if (close === -1 || body.indexOf('--') !== -1 || body.endsWith('-')) {
      throw new OutsideSubset();
    }
    return close + 3;
  }
  if (parent && text.startsWith('<![CDATA[', lt)) {
    const close = text.indexOf(']]>', lt + 9);
    if (close === -1) throw new OutsideSubset();
    parent.children.push(text.slice(lt + 9, close));
    return close + 3;
  }
  throw new OutsideSubset();
}

function startTag(text: string, lt: number): { el: XmlElement; empty: boolean; next: number } {
  START_TAG.lastIndex = lt;
  const name = START_TAG.exec(text);
  if (!name) throw new OutsideSubset();
  let at = START_TAG.lastIndex;
  const attributes: string[] = [];
  for (;;) {
    ATTRIBUTE.lastIndex = at;
    const a = ATTRIBUTE.exec(text);
    if (!a) break;
    const key = a[1] as string;
    for (let k = 0; k < attributes.length; k += 2) if (attributes[k] === key) throw new OutsideSubset();
    attributes.push(key, attributeValue(a[2] ?? (a[3] as string)));
    at = ATTRIBUTE.lastIndex;
  }
  TAG_END.lastIndex = at;
  const close = TAG_END.exec(text);
  if (!close) throw new OutsideSubset();
  return { el: new XmlElement(name[1] as string, attributes), empty: close[1] === '/', next: TAG_END.lastIndex };
}
