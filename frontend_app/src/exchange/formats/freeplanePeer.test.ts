// Files written by another program: the documentation maps Debian's freeplane
// package ships, read from the installed package (never copied here), with
// libxml2's xmllint as an independent judge of counts, texts and well-formedness.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { allNodes, type MapNode } from '../../map';
import { awkwardTree } from './fixtures/interchangeTree';
import { writeFreeMind } from './freeMindWriter';
import { writeFreeplane } from './freeplaneWriter';
import { ENCRYPTED_BRANCH_NOTE, readMindMapXml } from './mindMapXmlReader';
import { writeWiseMapping } from './wiseMappingWriter';

const DOC_DIR = '/usr/share/freeplane/doc';
const MAPS = ['freeplaneTutorial.mm', 'freeplaneFunctions.mm', 'freeplaneApplications.mm', 'Freeplane_LaTeX.mm'];
const hasMaps = MAPS.every((m) => existsSync(join(DOC_DIR, m)));
const hasXmllint = existsSync('/usr/bin/xmllint');

function xpath(file: string, expression: string): string {
  return execFileSync('xmllint', ['--xpath', expression, file], { encoding: 'utf8' });
}

/** xmllint's verdict on a text: '' when well-formed, else its complaint. */
function xmllintErrors(text: string): string {
  try {
    execFileSync('xmllint', ['--noout', '-'], { input: text, encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'] });
    return '';
  } catch (e) {
    return String((e as { stderr?: string }).stderr ?? e);
  }
}

const shape = (node: MapNode): unknown => ({
  text: node.text,
  notes: node.notes ?? '',
  color: node.color,
  collapsed: node.collapsed,
  side: node.side,
  urls: node.urls,
  children: node.children.map(shape),
});

describe.skipIf(!hasMaps || !hasXmllint)(
  "maps written by Freeplane (skipped: needs Debian's freeplane and libxml2-utils, `make deps` installs them)",
  () => {
    it.each(MAPS)(
      '%s comes through with every node and its texts, and survives our Freeplane export',
      (name) => {
        const file = join(DOC_DIR, name);
        const root = readMindMapXml(readFileSync(file, 'utf8'), '');

        // Nodes inside an encrypted branch are not readable, so not counted.
        const expected = Number(
          xpath(file, 'count(/map/node/descendant-or-self::node[not(ancestor::node[@ENCRYPTED_CONTENT])])'),
        );
        expect(allNodes(root)).toHaveLength(expected);

        const rootChildren = Number(xpath(file, 'count(/map/node/node)'));
        expect(root.children).toHaveLength(rootChildren);
        for (let i = 1; i <= rootChildren; i += 1) {
          const text = xpath(file, `string(/map/node/node[${i}]/@TEXT)`).trim();
          if (text !== '' && !/^<html/i.test(text)) expect(root.children[i - 1]?.text).toBe(text);
          else expect(root.children[i - 1]?.text).not.toMatch(/^\s*$|<html/i);
        }

        const written = writeFreeplane(root);
        expect(xmllintErrors(written)).toBe('');
        expect(shape(readMindMapXml(written, ''))).toEqual(shape(root));
      },
      120_000,
    );

    it.each(['freeplaneTutorial.mm', 'freeplaneFunctions.mm'])(
      '%s: rich texts and notes arrive as plain text',
      (name) => {
        const file = join(DOC_DIR, name);
        const nodes = allNodes(readMindMapXml(readFileSync(file, 'utf8'), ''));
        const withNotes = Number(
          xpath(file, "count(//node[richcontent[@TYPE='NOTE']][not(ancestor::node[@ENCRYPTED_CONTENT])])"),
        );
        expect(nodes.filter((n) => (n.notes ?? '').replace(ENCRYPTED_BRANCH_NOTE, '').trim() !== '')).toHaveLength(
          withNotes,
        );
        for (const n of nodes) expect(`${n.text}\n${n.notes ?? ''}`).not.toMatch(/<\/?(html|body|p|br|b|i|a)\b/i);
      },
      60_000,
    );
  },
);

describe.skipIf(!hasXmllint)("files we write, judged by xmllint (skipped: needs Debian's libxml2-utils)", () => {
  it.each<[string, (root: MapNode) => string]>([
    ['FreeMind', writeFreeMind],
    ['Freeplane', (root) => writeFreeplane(root)],
    ['WiseMapping', writeWiseMapping],
  ])('%s output is well-formed for awkward texts', (_name, write) => {
    expect(xmllintErrors(write(awkwardTree()))).toBe('');
  });
});
