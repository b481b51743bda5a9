// The note editor: CodeMirror with GitHub-flavoured Markdown, rendered in
// place as the user types. Loaded only when a notes panel first opens; its
// chunk stays out of the offline precache.
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { EditorSelection, EditorState } from '@codemirror/state';
import { drawSelection, EditorView, keymap, placeholder as placeholderText } from '@codemirror/view';
import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';
import type { NoteEditorHandle } from '../noteEditorHandle';
import { notesLivePreview, type ResolveImageUrl } from './livePreview';
import { notesKeymap } from './notesKeymap';

export interface NoteEditorProps {
  initialValue: string;
  /** The editor is made anew whenever this changes. */
  docKey: string;
  placeholder?: string;
  onChange?: (text: string) => void;
  onEscape?: () => void;
  resolveImageUrl?: ResolveImageUrl;
}

const fill = EditorView.theme({
  '&': { height: '100%' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { overflow: 'auto' },
});

const NoteEditor = forwardRef<NoteEditorHandle, NoteEditorProps>(function NoteEditor(props, ref) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    const parent = host.current;
    if (!parent) return;
    const initial = latest.current.initialValue;
    const editor = new EditorView({
      parent,
      state: EditorState.create({
        doc: initial,
        selection: { anchor: initial.length },
        extensions: [
          history(),
          drawSelection(),
          EditorView.lineWrapping,
          markdown({ base: markdownLanguage, addKeymap: true }),
          notesLivePreview(() => latest.current.resolveImageUrl ?? ((url) => url)),
          placeholderText(latest.current.placeholder ?? ''),
          keymap.of([...notesKeymap]),
          keymap.of([
            {
              key: 'Escape',
              run: () => {
                latest.current.onEscape?.();
                return true;
              },
            },
            // Ctrl/Cmd+Enter writes the note (the map editor's key); it adds no blank line here.
            { key: 'Mod-Enter', run: () => true },
          ]),
          keymap.of(historyKeymap),
          keymap.of(defaultKeymap),
          EditorView.updateListener.of((update) => {
            if (update.docChanged) latest.current.onChange?.(update.state.doc.toString());
          }),
          fill,
          EditorView.contentAttributes.of({ 'aria-label': 'Note', 'data-testid': 'note-editor' }),
        ],
      }),
    });
    view.current = editor;
    editor.focus();
    return () => {
      view.current = null;
      editor.destroy();
    };
  }, [props.docKey]);

  useImperativeHandle(
    ref,
    () => ({
      focus: () => view.current?.focus(),
      refresh: () => {
        view.current?.requestMeasure();
        view.current?.focus();
      },
      getValue: () => view.current?.state.doc.toString() ?? '',
      editSelection: (transform, fallback = '') => {
        const editor = view.current;
        if (!editor) return;
        const main = editor.state.selection.main;
        const text = editor.state.sliceDoc(main.from, main.to) || fallback;
        const insert = transform(text);
        editor.dispatch({
          changes: { from: main.from, to: main.to, insert },
          selection: EditorSelection.cursor(main.from + insert.length),
          userEvent: 'input',
          scrollIntoView: true,
        });
        editor.focus();
      },
      prefixLines: (prefix, fallback = '') => {
        const editor = view.current;
        if (!editor) return;
        const main = editor.state.selection.main;
        const text = editor.state.sliceDoc(main.from, main.to) || fallback;
        const insert = text
          .split('\n')
          .map((line) => prefix + line)
          .join('\n');
        editor.dispatch({
          changes: { from: main.from, to: main.to, insert },
          selection: EditorSelection.cursor(main.from + insert.length),
          userEvent: 'input',
          scrollIntoView: true,
        });
        editor.focus();
      },
      insertBlock: (block) => {
        const editor = view.current;
        if (!editor) return;
        const { doc, selection } = editor.state;
        const { from, to } = selection.main;
        const before = from > 0 && doc.sliceString(from - 1, from) !== '\n' ? '\n' : '';
        const after = to < doc.length && doc.sliceString(to, to + 1) !== '\n' ? '\n' : '';
        const insert = `${before}${block}${after}`;
        editor.dispatch({
          changes: { from, to, insert },
          selection: EditorSelection.cursor(from + before.length + block.length + after.length),
          userEvent: 'input',
          scrollIntoView: true,
        });
        editor.focus();
      },
      replaceAll: (text) => {
        const editor = view.current;
        if (!editor) return;
        const current = editor.state.doc.toString();
        if (current === text) return;
        const head = Math.min(editor.state.selection.main.head, text.length);
        editor.dispatch({
          changes: { from: 0, to: current.length, insert: text },
          selection: EditorSelection.cursor(head),
          userEvent: 'input',
        });
      },
    }),
    [],
  );

  return <div ref={host} className="mm-note-editor" />;
});

export default NoteEditor;
