import { act, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { NodeAttachment } from '../../map';
import type { NoteEditorHandle } from './noteEditorHandle';
import { NotesPanel, type NotesPanelProps } from './NotesPanel';

const report: NodeAttachment = {
  attachment_id: '0b9e2c5f-1a2b-4c3d',
  name: 'report.pdf',
  content_type: 'application/pdf',
  size_bytes: 300,
};

function props(overrides: Partial<NotesPanelProps> = {}): NotesPanelProps {
  return {
    open: true,
    notesDropActive: false,
    nodeId: 'n1',
    nodeTitle: 'Trip',
    hasNodeNotes: true,
    nodeTags: [{ name: 'travel', color: '#10b981' }],
    attachmentCount: 1,
    attachmentLabel: '1 file',
    attachments: [report],
    attachmentPreviewUrls: new Map(),
    canDeleteAttachment: true,
    notesUploadBusy: false,
    initialNotesText: '',
    notesPreviewHtml:
      '<ul><li><input type="checkbox" class="mm-notes-task" data-task-index="0"> a</li><li><input type="checkbox" class="mm-notes-task" data-task-index="1"> b</li></ul>',
    saveState: 'saving',
    editorRef: createRef<NoteEditorHandle>(),
    resolveImageUrl: () => null,
    onToggleTask: vi.fn(),
    onClose: vi.fn(),
    onDragOver: vi.fn(),
    onDragLeave: vi.fn(),
    onDrop: vi.fn(),
    onOpenAttachment: vi.fn(),
    onOpenReference: vi.fn(),
    onDeleteAttachment: vi.fn(),
    onAddAttachmentFiles: vi.fn(),
    onInsertMarkdownAction: vi.fn(),
    onNotesTextChange: vi.fn(),
    onNotesPaste: vi.fn(),
    onDeleteNotes: vi.fn(),
    ...overrides,
  };
}

describe('NotesPanel', () => {
  it('shows nothing while closed', () => {
    const { container } = render(<NotesPanel {...props({ open: false })} />);
    expect(container.innerHTML).toBe('');
  });

  it('switches between Write and Read with Ctrl+E, and a Read checkbox asks for its task', () => {
    const p = props();
    render(<NotesPanel {...p} />);
    expect(screen.getByTestId('notes-savestate').textContent).toBe('Saving…');
    expect(screen.getByText('Loading editor…')).toBeTruthy();
    expect(screen.getByTitle('Bold (Ctrl+B)')).toBeTruthy();
    act(() => void fireEvent.keyDown(window, { key: 'e', ctrlKey: true }));
    expect(screen.queryByTitle('Bold (Ctrl+B)')).toBeNull();
    const second = screen.getByTestId('notes-preview').querySelectorAll('input')[1]!;
    fireEvent.click(second);
    expect(p.onToggleTask).toHaveBeenCalledWith(1);
    // The box waits for the note to change; the click alone does not tick it.
    expect((second as HTMLInputElement).checked).toBe(false);
    act(() => void fireEvent.keyDown(window, { key: 'E', metaKey: true }));
    expect(screen.getByTitle('Bold (Ctrl+B)')).toBeTruthy();
  });

  it('sends the toolbar actions in order and deletes a file only after confirming', () => {
    const p = props();
    render(<NotesPanel {...p} />);
    for (const tip of ['Heading 1', 'Bold (Ctrl+B)', 'Numbered list', 'Checklist', 'Link (Ctrl+K)']) {
      fireEvent.click(screen.getByTitle(tip));
    }
    expect(vi.mocked(p.onInsertMarkdownAction).mock.calls.map(([a]) => a)).toEqual([
      'h1',
      'bold',
      'ol',
      'task',
      'link',
    ]);

    fireEvent.click(screen.getByRole('button', { name: /Details/ }));
    expect(screen.getByText('travel')).toBeTruthy();
    expect(screen.getByText('1 KB')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Delete attachment'));
    expect(p.onDeleteAttachment).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(p.onDeleteAttachment).toHaveBeenCalledWith(report);
  });
});
