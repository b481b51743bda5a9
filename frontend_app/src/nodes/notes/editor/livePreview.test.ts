import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { notesLivePreview } from './livePreview';

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

function editor(doc: string, cursor: number, resolve: (url: string) => string | null = () => null): EditorView {
  const created = EditorState.create({
    doc,
    selection: EditorSelection.cursor(cursor),
    extensions: [markdown({ base: markdownLanguage }), notesLivePreview(() => resolve)],
  });
  // The state keeps the tree it was made with; only the next transaction
  // takes up what ensureSyntaxTree parsed. On a busy machine the first
  // 20 ms of parsing can stop short of the whole note.
  ensureSyntaxTree(created, created.doc.length, 5000);
  const state = created.update({}).state;
  view = new EditorView({ state, parent: document.body });
  return view;
}

const lineText = (v: EditorView, n: number) => (v.contentDOM.children[n] as HTMLElement).textContent;

describe('the note editor live preview', () => {
  it('hides heading marks only while the cursor is off the line', () => {
    const doc = '# Title\nbody';
    const v = editor(doc, doc.length);
    expect(v.contentDOM.querySelector('.mm-cm-h1')?.textContent).toBe('Title');
    v.dispatch({ selection: { anchor: 1 } });
    expect(v.contentDOM.querySelector('.mm-cm-h1')?.textContent).toBe('# Title');
  });

  it('draws task boxes, bare ones too, but not inside fenced code; a click ticks the box', () => {
    const doc = '- [ ] a\n[x] bare\n```\n[ ] literal\n```\nend';
    const v = editor(doc, doc.length);
    const boxes = v.contentDOM.querySelectorAll<HTMLInputElement>('input.mm-cm-task');
    expect([...boxes].map((b) => b.checked)).toEqual([false, true]);
    expect(lineText(v, 3)).toBe('[ ] literal');
    boxes[0]!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(v.state.doc.line(1).text).toBe('- [x] a');
    expect(v.state.selection.main.head).toBe(v.state.doc.length);
  });

  it('shows a picture it can resolve and names one it cannot', () => {
    const doc = '![cat](attachment://0b9e2c5f-1a2b-4c3d)\n![dog](https://x.example/d.png)\nend';
    const v = editor(doc, doc.length, (url) => (url.startsWith('attachment://') ? 'blob:x/1' : null));
    const img = v.contentDOM.querySelector<HTMLImageElement>('img.mm-cm-image');
    expect(img?.getAttribute('src')).toBe('blob:x/1');
    expect(img?.alt).toBe('cat');
    expect(v.contentDOM.querySelector('.mm-cm-image-missing')?.textContent).toBe('Image unavailable: dog');
  });
});
