// Renders note Markdown in place while it stays plain text: decorations
// derived from the syntax tree of the visible lines, rebuilt on every
// document, viewport or selection change. Nothing here is stored.
import { syntaxTree } from '@codemirror/language';
import type { EditorState, Range } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import type { SyntaxNodeRef } from '@lezer/common';

export type ResolveImageUrl = (url: string) => string | null | undefined;

const hidden = Decoration.replace({});
const BARE_TASK = /^[ \t]*\[[ xX]\](?=\s|$)/;
const PLAIN_LINK = /^!?\[[^\]]*\]\([^)]*\)$/;
const CODE_NODES = new Set(['InlineCode', 'CodeBlock', 'FencedCode']);
const INLINE_MARKS: Record<string, { mark: string; cls: string }> = {
  StrongEmphasis: { mark: 'EmphasisMark', cls: 'mm-cm-strong' },
  Emphasis: { mark: 'EmphasisMark', cls: 'mm-cm-em' },
  Strikethrough: { mark: 'StrikethroughMark', cls: 'mm-cm-strike' },
  InlineCode: { mark: 'CodeMark', cls: 'mm-cm-code' },
};

class TaskBox extends WidgetType {
  constructor(readonly checked: boolean) {
    super();
  }
  override eq(other: TaskBox): boolean {
    return other.checked === this.checked;
  }
  override toDOM(view: EditorView): HTMLElement {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.className = 'mm-cm-task';
    box.checked = this.checked;
    box.addEventListener('mousedown', (event) => {
      event.preventDefault();
      // The box's place now, not when it was drawn: the text may have moved since.
      const at = view.posAtDOM(box);
      const inner = view.state.sliceDoc(at, at + 3);
      if (!/^\[[ xX]\]$/.test(inner)) return;
      view.dispatch({ changes: { from: at + 1, to: at + 2, insert: this.checked ? ' ' : 'x' }, userEvent: 'input' });
    });
    return box;
  }
  override ignoreEvent(): boolean {
    return true;
  }
}

class ImageWidget extends WidgetType {
  constructor(
    readonly url: string,
    readonly alt: string,
  ) {
    super();
  }
  override eq(other: ImageWidget): boolean {
    return other.url === this.url && other.alt === this.alt;
  }
  override toDOM(): HTMLElement {
    const wrap = document.createElement('span');
    wrap.className = 'mm-cm-image-wrap';
    if (this.url) {
      const img = document.createElement('img');
      img.className = 'mm-cm-image';
      img.alt = this.alt;
      img.src = this.url;
      wrap.append(img);
    } else {
      const missing = document.createElement('span');
      missing.className = 'mm-cm-image-missing';
      missing.textContent = this.alt ? `Image unavailable: ${this.alt}` : 'Image unavailable';
      wrap.append(missing);
    }
    return wrap;
  }
}

function touches(state: EditorState, from: number, to: number): boolean {
  return state.selection.ranges.some((r) => r.from <= to && r.to >= from);
}

function lineTouched(state: EditorState, pos: number): boolean {
  const line = state.doc.lineAt(pos);
  return touches(state, line.from, line.to);
}

function insideCode(state: EditorState, pos: number): boolean {
  for (let node: SyntaxNodeRef | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.node.parent) {
    if (CODE_NODES.has(node.name)) return true;
  }
  return false;
}

function lineClasses(state: EditorState, from: number, to: number, cls: string, out: Range<Decoration>[]): void {
  const deco = Decoration.line({ class: cls });
  for (let pos = from; pos <= to;) {
    const line = state.doc.lineAt(pos);
    out.push(deco.range(line.from));
    pos = line.to + 1;
  }
}

export function buildDecorations(view: EditorView, resolveImageUrl: ResolveImageUrl): DecorationSet {
  const { state } = view;
  const out: Range<Decoration>[] = [];
  for (const { from, to } of view.visibleRanges) {
    syntaxTree(state).iterate({
      from,
      to,
      enter: (node) => {
        const name = node.name;
        const heading = /^ATXHeading([1-6])$/.exec(name);
        if (heading) {
          out.push(Decoration.line({ class: `mm-cm-h${heading[1]}` }).range(state.doc.lineAt(node.from).from));
          return;
        }
        if (name === 'HeaderMark') {
          const parent = node.node.parent?.name ?? '';
          if (!parent.startsWith('ATXHeading') || lineTouched(state, node.from)) return;
          const after = state.sliceDoc(node.to, node.to + 1) === ' ' ? node.to + 1 : node.to;
          out.push(hidden.range(node.from, after));
          return;
        }
        const inline = INLINE_MARKS[name];
        if (inline) {
          out.push(Decoration.mark({ class: inline.cls }).range(node.from, node.to));
          if (!touches(state, node.from, node.to)) {
            const cursor = node.node.cursor();
            if (cursor.firstChild()) {
              do {
                if (cursor.name === inline.mark && cursor.to > cursor.from)
                  out.push(hidden.range(cursor.from, cursor.to));
              } while (cursor.nextSibling());
            }
          }
          return;
        }
        if (name === 'Blockquote') {
          lineClasses(state, node.from, node.to, 'mm-cm-quote', out);
          return;
        }
        if (name === 'QuoteMark') {
          if (lineTouched(state, node.from)) return;
          const after = state.sliceDoc(node.to, node.to + 1) === ' ' ? node.to + 1 : node.to;
          out.push(hidden.range(node.from, after));
          return;
        }
        if (name === 'TaskMarker') {
          const text = state.sliceDoc(node.from, node.to);
          out.push(Decoration.replace({ widget: new TaskBox(/x/i.test(text)) }).range(node.from, node.to));
          return;
        }
        if (name === 'Link' || name === 'Image') {
          const text = state.sliceDoc(node.from, node.to);
          if (!PLAIN_LINK.test(text) || touches(state, node.from, node.to)) return false;
          const close = text.indexOf('](');
          if (name === 'Image') {
            const alt = text.slice(2, close);
            const address = text.slice(close + 2, -1).trim();
            const url = resolveImageUrl(address) ?? '';
            out.push(Decoration.replace({ widget: new ImageWidget(url, alt) }).range(node.from, node.to));
            return false;
          }
          out.push(hidden.range(node.from, node.from + 1));
          if (close > 1) out.push(Decoration.mark({ class: 'mm-cm-link' }).range(node.from + 1, node.from + close));
          out.push(hidden.range(node.from + close, node.to));
          return false;
        }
        if (name === 'FencedCode') {
          lineClasses(state, node.from, node.to, 'mm-cm-codeblock', out);
          return;
        }
        if (name === 'ListMark') {
          out.push(Decoration.mark({ class: 'mm-cm-listmark' }).range(node.from, node.to));
          return;
        }
        if (name === 'HorizontalRule') {
          out.push(Decoration.line({ class: 'mm-cm-hr' }).range(state.doc.lineAt(node.from).from));
          if (!lineTouched(state, node.from)) out.push(hidden.range(node.from, node.to));
        }
        return;
      },
    });
    // Bare "[ ] text" lines are tasks too, as the Read mode shows them.
    for (let pos = from; pos <= to;) {
      const line = state.doc.lineAt(pos);
      const bare = BARE_TASK.exec(line.text);
      if (bare) {
        const start = line.from + bare[0].length - 3;
        if (!insideCode(state, start)) {
          const box = state.sliceDoc(start, start + 3);
          out.push(Decoration.replace({ widget: new TaskBox(/x/i.test(box)) }).range(start, start + 3));
        }
      }
      pos = line.to + 1;
    }
  }
  return Decoration.set(out, true);
}

export function notesLivePreview(resolveImageUrl: () => ResolveImageUrl) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = buildDecorations(view, resolveImageUrl());
      }
      update(update: ViewUpdate) {
        if (
          update.docChanged ||
          update.viewportChanged ||
          update.selectionSet ||
          syntaxTree(update.startState) !== syntaxTree(update.state)
        ) {
          this.decorations = buildDecorations(update.view, resolveImageUrl());
        }
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
