// Texts of the notes panel and its operations, in one place.
export const NOTES_TEXTS = {
  noteFlag: 'Note',
  saving: 'Saving…',
  saved: 'Saved',
  viewMode: 'View mode',
  write: 'Write',
  read: 'Read',
  writeTip: 'Write (Ctrl+E)',
  readTip: 'Read (Ctrl+E)',
  closeTip: 'Close (Esc)',
  addFile: '+ File',
  addFileTip: 'Attach files',
  uploading: 'Uploading…',
  placeholder: 'Start writing… Markdown renders as you type.',
  loadingEditor: 'Loading editor…',
  details: 'Details',
  noLabels: 'No labels',
  filesOnNode: 'Files on this node',
  deleteAttachmentTip: 'Delete attachment',
  deleteNote: 'Delete note',
  untitledNode: 'Untitled node',
  notesSaved: 'Notes saved',
  unavailable: 'Attachments are unavailable in this mode',
  uploadFailed: 'File upload failed',
  attachmentRemoved: 'Attachment removed',
  attachmentDeleteFailed: 'Attachment delete failed',
  imageUnavailable: 'Image preview unavailable',
  confirmDeleteTitle: 'Delete attachment',
  confirmDeleteLabel: 'Delete',
} as const;

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const filesAddedToNotes = (n: number) => plural(n, 'file added to notes', 'files added to notes');
export const fileCountLabel = (n: number) => plural(n, 'file', 'files');
export const imageUnavailableFor = (name: string) => `${NOTES_TEXTS.imageUnavailable}: ${name}`;
export const confirmDeleteMessage = (name: string) =>
  `"${name}" is deleted from this node and from the service, with every line of the note that refers to it.`;
/** The size of a file card: whole kilobytes, at least 1. */
export const cardSize = (bytes: number) => `${Math.max(1, Math.round(bytes / 1024))} KB`;

/** The Markdown toolbar, in its order: label, tooltip, action; null is a separator. */
export const MARKDOWN_TOOLS = [
  { label: 'H1', tip: 'Heading 1', action: 'h1' },
  { label: 'H2', tip: 'Heading 2', action: 'h2' },
  { label: 'H3', tip: 'Heading 3', action: 'h3' },
  null,
  { label: 'B', tip: 'Bold (Ctrl+B)', action: 'bold' },
  { label: 'I', tip: 'Italic (Ctrl+I)', action: 'italic' },
  { label: '</>', tip: 'Inline code', action: 'code' },
  null,
  { label: '• List', tip: 'Bulleted list', action: 'ul' },
  { label: '1. List', tip: 'Numbered list', action: 'ol' },
  { label: '☐ Task', tip: 'Checklist', action: 'task' },
  { label: '" Quote', tip: 'Quote', action: 'quote' },
  { label: 'Link', tip: 'Link (Ctrl+K)', action: 'link' },
] as const;

export type MarkdownAction = NonNullable<(typeof MARKDOWN_TOOLS)[number]>['action'];
