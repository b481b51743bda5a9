import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { readMindMapXml } from './mindMapXmlReader';
import { readXmlTree, xmlTreeOf, type XmlElement } from './xmlTree';

/** The tree the browser's parser gives, through the same conversion the reader uses for it. */
function domTree(text: string): XmlElement {
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length > 0) throw new Error('not well-formed');
  return xmlTreeOf(doc.documentElement);
}

const hasXmllint = existsSync('/usr/bin/xmllint');

/** libxml2's verdict, as a judge independent of both parsers. */
function wellFormed(text: string): boolean {
  try {
    execFileSync('xmllint', ['--noout', '--nonet', '-'], { input: text, stdio: ['pipe', 'pipe', 'pipe'] });
    return true;
  } catch {
    return false;
  }
}

describe('the light XML tree', () => {
  it.each([
    ['line ends: CR LF and a lone CR are one line feed', '<a>x\r\ny\rz</a>'],
    ['references, and a reference to CR kept', '<a t="&lt;&amp;&#65;&#x42;&#13;">&gt;&quot;&apos;&#x1F600;&#13;</a>'],
    ['white space in attributes as spaces, written breaks kept', `<a t="1\t2\n3\r\n4" u='x&#10;y&#9;z'/>`],
    ['CDATA sections as text, markup inside them untouched', '<a>one<![CDATA[ <b>&amp; ]]>two</a>'],
    [
      'comments and instructions left out',
      '<?xml version="1.0" encoding="UTF-8"?><!-- c --><a><!----><?pi data?>x<b/></a><!-- end -->',
    ],
    [
      'a default namespace, as HTML notes carry it',
      '<html xmlns="http://www.w3.org/1999/xhtml"><body><p>x</p></body></html>',
    ],
    ['white space around tags and attributes', '<a\n  x = "1"\tb="2" >\n  <c\n/>\n</a  >\n'],
    ['">" in text and attributes', '<a t="x>y">1 > 0</a>'],
    ['text beyond ASCII', '<a t="é 日本">naïve — 😀</a>'],
  ])('%s: read as the browser parser reads it', (_name, text) => {
    const tree = readXmlTree(text);
    expect(tree).not.toBeNull();
    expect(tree).toEqual(domTree(text));
  });

  it.each([
    ['a document type', '<!DOCTYPE a><a/>', true],
    ['a leading byte order mark', '\ufeff<a/>', true],
    ['namespace prefixes', '<x:a xmlns:x="urn:x"/>', true],
    ['names beyond ASCII', '<ä/>', true],
    ['version 1.1', '<?xml version="1.1"?><a/>', true],
    ['another encoding named', '<?xml version="1.0" encoding="ISO-8859-1"?><a/>', true],
    ['an unknown entity', '<a>&nbsp;</a>', false],
    ['a bare ampersand', '<a>fish & chips</a>', false],
    ['"]]>" in text', '<a>]]></a>', false],
    ['a tag closed by another name', '<a><b></a></b>', false],
    ['an element left open', '<a><b></b>', false],
    ['two roots', '<a/><b/>', false],
    ['text outside the root', 'x<a/>', false],
    ['an attribute twice', '<a t="1" t="2"/>', false],
    ['"<" in an attribute', '<a t="<"/>', false],
    ['attributes without space between', '<a t="1"u="2"/>', false],
    ['an unquoted attribute', '<a t=1/>', false],
    ['a forbidden character', '<a>\u0001</a>', false],
    ['a reference to a forbidden character', '<a>&#1;</a>', false],
    ['"--" inside a comment', '<a><!-- a -- b --></a>', false],
    ['a comment ending in "-"', '<a><!-- a ---></a>', false],
    ['a declaration after the start', ' <?xml version="1.0"?><a/>', false],
    ['nothing at all', '', false],
  ])('%s: left to the browser parser', (_name, text, wellFormedAllTheSame) => {
    expect(readXmlTree(text)).toBeNull();
    if (hasXmllint) expect(wellFormed(text)).toBe(wellFormedAllTheSame);
  });

  it('reads a map the browser parser refuses the same way: the browser explains it', () => {
    expect(() => readMindMapXml('<map><node TEXT="a & b"/></map>', '')).toThrow(/^Invalid \.mm file: /);
  });

  // Every map Debian's freeplane package installs (documentation, templates).
  const dirs = [
    '/usr/share/freeplane/doc',
    '/usr/share/freeplane/resources/templates',
    '/usr/share/freeplane/resources/xslt',
  ];
  const maps = dirs
    .filter((d) => existsSync(d))
    .flatMap((d) =>
      readdirSync(d)
        .filter((f) => f.endsWith('.mm'))
        .map((f) => join(d, f)),
    );
  it.skipIf(maps.length === 0)('reads every installed Freeplane map itself, as the browser parser does', () => {
    for (const file of maps) {
      const text = readFileSync(file, 'utf8');
      const tree = readXmlTree(text);
      expect(tree, file).not.toBeNull();
      expect(tree, file).toEqual(domTree(text));
    }
  });
});
