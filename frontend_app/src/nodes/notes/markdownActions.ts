// The Markdown toolbar's actions: each edits the selection (or a
// placeholder, when nothing is selected) through the editor's handle.
import type { MarkdownAction } from './messages';
import type { NoteEditorHandle } from './noteEditorHandle';

const eachLine = (text: string, prefix: (i: number) => string) =>
  text
    .split('\n')
    .map((line, i) => prefix(i) + line)
    .join('\n');

const ACTIONS: Record<MarkdownAction, { transform: (text: string) => string; placeholder: string }> = {
  h1: { transform: (t) => eachLine(t, () => '# '), placeholder: 'Heading 1' },
  h2: { transform: (t) => eachLine(t, () => '## '), placeholder: 'Heading 2' },
  h3: { transform: (t) => eachLine(t, () => '### '), placeholder: 'Heading 3' },
  ul: { transform: (t) => eachLine(t, () => '- '), placeholder: 'List item' },
  task: { transform: (t) => eachLine(t, () => '- [ ] '), placeholder: 'Task item' },
  quote: { transform: (t) => eachLine(t, () => '> '), placeholder: 'Quoted text' },
  ol: { transform: (t) => eachLine(t, (i) => `${i + 1}. `), placeholder: 'List item' },
  bold: { transform: (t) => `**${t}**`, placeholder: 'bold text' },
  italic: { transform: (t) => `*${t}*`, placeholder: 'italic text' },
  code: { transform: (t) => `\`${t}\``, placeholder: 'code' },
  link: { transform: (t) => `[${t}](https://)`, placeholder: 'link text' },
};

export function applyMarkdownAction(editor: NoteEditorHandle | null, action: MarkdownAction): void {
  const step = ACTIONS[action];
  if (!editor || !step) return;
  editor.editSelection(step.transform, step.placeholder);
}
