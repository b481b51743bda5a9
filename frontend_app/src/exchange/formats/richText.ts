// Plain text of the rich content of ".mm" files (HTML in XML), as HTML shows it.

import { tidyLines } from './parseXml';
import type { XmlContent, XmlElement } from './xmlTree';
import { trimNoteEdges } from './xmlText';

const BREAK_AFTER = new Set(['p', 'div']);
// Stand-ins until white space is folded; XML text can hold none of them.
const BREAK = '\u0000'; // a <br>: each one is a line break
const KEPT_TAB = '\u0001'; // a tab in preformatted text
const BLOCK_END = '\u0002'; // the end of a <p> or <div>: runs of them merge
class Mark {
  constructor(readonly text: string) {}
}
const LEAVE_KEPT = new Mark('');
const BLOCK_MARK = new Mark(BLOCK_END);
const PARAGRAPH_END = new Mark(BLOCK_END + BLOCK_END);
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
 * Plain text of rich content, with HTML's white-space rule:
 * <br> and the end of <p> and <div> are line breaks, other markup is dropped,
 * white space is one space except inside a `white-space: pre` style. Walked
 * with a stack, so deep markup cannot overflow. With `paragraphs`, the end of
 * a <p> is a blank line: notes are written as one paragraph per run of blank
 * lines. Block ends in a row make at most one blank line; every <br> counts,
 * except one that ends a block, which only ends it (as HTML shows them).
 */
export function richText(element: XmlElement, paragraphs = false): string {
  let out = '';
  let kept = 0;
  // Markup of our own (block ends) is pushed as marks, kept apart from the file's text.
  const stack: Array<XmlContent | Mark> = [element];
  while (stack.length > 0) {
    const item = stack.pop() as XmlContent | Mark;
    if (item === LEAVE_KEPT) {
      kept -= 1;
      continue;
    }
    if (item instanceof Mark) {
      out += item.text;
      continue;
    }
    if (typeof item === 'string') {
      out += kept > 0 ? keptWhiteSpace(item) : item;
      continue;
    }
    const el = item;
    const name = el.localName.toLowerCase();
    if (name === 'br') {
      out += BREAK;
      continue;
    }
    if (el !== element && BREAK_AFTER.has(name)) stack.push(paragraphs && name === 'p' ? PARAGRAPH_END : BLOCK_MARK);
    if (KEEPS_WHITE_SPACE.test(el.getAttribute('style') ?? '')) {
      kept += 1;
      stack.push(LEAVE_KEPT);
    }
    const kids = el.children;
    for (let i = kids.length - 1; i >= 0; i -= 1) stack.push(kids[i] as XmlContent);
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
