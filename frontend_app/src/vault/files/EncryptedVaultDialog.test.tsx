import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AttachmentRecord, ShareRecord } from '../../api';
import { IDLE_UPLOAD } from '../attachments';
import { EncryptedVaultDialog, type EncryptedVaultDialogProps } from './EncryptedVaultDialog';
import { classifyAttachment, previewBlob } from './classifyAttachment';
import { badgeColour, badgeText, nodeOptionsOf } from './fileRows';

afterEach(cleanup);

const record = (id: string, name: string, extra: Partial<AttachmentRecord> = {}): AttachmentRecord => ({
  id,
  name,
  content_type: 'application/pdf',
  size_bytes: 2048,
  uploaded_at: '2026-03-04T05:06:00Z',
  status: 'available',
  node_id: null,
  encryption_meta: null,
  ...extra,
});

const share = (revoked: boolean) => ({ id: String(Math.random()), revoked }) as ShareRecord;

function renderDialog(overrides: Partial<EncryptedVaultDialogProps> = {}) {
  const props: EncryptedVaultDialogProps = {
    open: true,
    initialTab: 'attachments',
    attachments: [record('a1', 'report.pdf', { node_id: 'n1' }), record('a2', 'photo.JPG')],
    shares: [],
    selectedNodeId: 'n1',
    nodeOptions: [
      { id: 'n1', label: 'Plans' },
      { id: 'n2', label: 'Budget' },
    ],
    loading: false,
    error: null,
    uploadState: IDLE_UPLOAD,
    onClose: vi.fn(),
    onRefresh: vi.fn(),
    onUploadFiles: vi.fn(),
    onDownloadAttachment: vi.fn(),
    onDeleteAttachment: vi.fn(),
    onAssignAttachmentNode: vi.fn(),
    ...overrides,
  };
  render(<EncryptedVaultDialog {...props} />);
  return props;
}

describe('EncryptedVaultDialog', () => {
  it.each<[string, AttachmentRecord[], ShareRecord[], string, string]>([
    [
      'counts only available files and live shares',
      [record('a', 'a.pdf'), record('b', 'b.pdf'), record('c', 'c.pdf', { status: 'pending' })],
      [share(false), share(true)],
      'n1',
      '2 files · 1 active share · Plans',
    ],
    ['singular nouns for one', [record('a', 'a.pdf')], [share(false)], 'n2', '1 file · 1 active share · Budget'],
    ['the root and nothing else', [], [share(true)], 'root', '0 files · 0 active shares · Vault root'],
  ])('subtitle: %s', (_name, attachments, shares, selectedNodeId, subtitle) => {
    renderDialog({ attachments, shares, selectedNodeId });
    expect(screen.getByText(subtitle)).toBeTruthy();
  });

  it('moves a file to a node and back to "Vault root" (null, not left out)', () => {
    const props = renderDialog();
    const chooser = screen.getByLabelText('Node: photo.JPG') as HTMLSelectElement;
    expect(chooser.value).toBe('');
    fireEvent.change(chooser, { target: { value: 'n2' } });
    fireEvent.change(screen.getByLabelText('Node: report.pdf'), { target: { value: '' } });
    expect(props.onAssignAttachmentNode).toHaveBeenNthCalledWith(1, props.attachments[1], 'n2');
    expect(props.onAssignAttachmentNode).toHaveBeenNthCalledWith(2, props.attachments[0], null);
  });

  it('deletes only after the confirmation; cancelling keeps the file', () => {
    const props = renderDialog();
    const row = screen.getByText('report.pdf').closest('tr') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Delete' }));
    expect(
      screen.getByText('Delete report.pdf? The encrypted attachment blob will be removed from cloud storage.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(props.onDeleteAttachment).not.toHaveBeenCalled();
    fireEvent.click(within(row).getByRole('button', { name: 'Delete' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete attachment' }));
    expect(props.onDeleteAttachment).toHaveBeenCalledWith(props.attachments[0]);
  });

  it('upload is blocked while busy and shows the upload label; the other tabs are slots', () => {
    const props = renderDialog({
      uploadState: { busy: true, label: 'Uploading a.pdf…' },
      sharesTab: <p>shares here</p>,
    });
    const upload = screen.getByRole('button', { name: 'Uploading a.pdf…' }) as HTMLButtonElement;
    expect(upload.disabled).toBe(true);
    fireEvent.click(screen.getByRole('tab', { name: 'Share exports' }));
    expect(screen.getByText('shares here')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Publish' }));
    expect(screen.getByText('This tab is not available yet.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    expect(props.onRefresh).toHaveBeenCalled();
  });

  it('without files: the empty state', () => {
    renderDialog({ attachments: [], error: 'Failed to upload attachment' });
    expect(screen.getByText('No files yet')).toBeTruthy();
    expect(screen.getByText('No encrypted attachments yet')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe('Failed to upload attachment');
  });
});

describe('file rows', () => {
  it.each<[string, string, string]>([
    ['photo.JPG', 'JPG', '#10b981'],
    ['report.pdf', 'PDF', '#ef4444'],
    ['notes.docx', 'DOCX', '#3b82f6'],
    ['data.csv', 'CSV', '#22c55e'],
    ['clip.webm', 'WEBM', '#8b5cf6'],
    ['backup.tar.gz', 'GZ', '#f59e0b'],
    ['Makefile', 'MAKEFILE', '#64748b'],
  ])('%s: badge %s in %s', (name, text, colour) => {
    expect(badgeText(name)).toBe(text);
    expect(badgeColour(name)).toBe(colour);
  });

  it('node choices: every node but the root, without reference lines, else "Untitled node"', () => {
    expect(
      nodeOptionsOf({
        id: 'root',
        text: 'Root',
        children: [
          { id: 'a', text: '  Plans \n[Attachment: x.pdf](attachment://1)', children: [] },
          { id: 'b', text: '[Attachment: y.pdf](attachment://2)', children: [] },
        ],
      }),
    ).toEqual([
      { id: 'a', label: 'Plans' },
      { id: 'b', label: 'Untitled node' },
    ]);
  });
});

describe('classifyAttachment', () => {
  it.each<[string, string, string]>([
    ['', 'memo.opus', 'audio'],
    ['application/octet-stream', 'Scan.PDF', 'pdf'],
    ['application/vnd.openxmlformats-officedocument.wordprocessingml.document', 'letter.docx', 'unsupported'],
    ['audio/webm', 'note.webm', 'audio'],
    ['image/png', 'a.png', 'image'],
    ['image/png', 'disguised.pdf', 'pdf'],
    ['text/html', 'page.html', 'unsupported'],
  ])('%s "%s" → %s', (type, name, kind) => {
    expect(classifyAttachment(type, name)).toBe(kind);
  });

  it('a PDF is always shown typed as a PDF; other kinds never take a foreign type', () => {
    const html = new Blob(['<script>'], { type: 'text/html' });
    expect(previewBlob('pdf', html, 'text/html').type).toBe('application/pdf');
    expect(previewBlob('image', html, 'text/html').type).toBe('');
    expect(previewBlob('audio', new Blob(['x'], { type: 'audio/ogg' }), 'audio/ogg').type).toBe('audio/ogg');
  });
});
