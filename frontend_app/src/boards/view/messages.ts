// The board editing view's own texts.
import type { BoardTool } from '../gestures';

export const BOARD_VIEW_TEXTS = {
  backToLobby: 'Back to lobby',
  connectionColour: 'Connection colour',
  fit: 'Fit to content (F)',
  backgroundButton: 'Background',
  backgroundTitle: 'Background: ',
  gridDefault: 'Grid (default)',
  customColour: 'Custom colour',
  texture: 'Texture',
  canvasTexture: 'Canvas texture',
  applyColour: 'Apply colour',
  lightMode: 'Light mode',
  darkMode: 'Dark mode',
  save: 'Save',
  saving: 'Saving…',
  savedState: 'Saved',
  unsavedTip: 'Unsaved changes (Ctrl+S)',
  allSaved: 'All saved',
  history: 'Version history',
  placeHint: {
    card: 'Click an empty spot on the board to place the card. Esc cancels.',
    image: 'Click an empty spot on the board to place the picture. Esc cancels.',
    pdf: 'Click an empty spot on the board to place the PDF. Esc cancels.',
  },
  addCard: 'Add card',
  addImage: 'Add image…',
  addPdf: 'Add PDF…',
  edit: 'Edit',
  duplicate: 'Duplicate',
  delete: 'Delete',
  editConnection: 'Edit connection…',
  deleteConnection: 'Delete connection',
  editCard: 'Edit card',
  editImageCard: 'Edit image card',
  editPdfCard: 'Edit PDF card',
  close: 'Close',
  title: 'Title',
  notes: 'Notes',
  color: 'Color',
  noImage: 'No image yet',
  replaceImage: 'Replace image',
  chooseImage: 'Choose image',
  label: 'Label',
  cancel: 'Cancel',
  editConnectionHeading: 'Edit connection',
  tagLabel: 'Tag / label',
  tagPlaceholder: 'e.g. connected to, evidence of…',
  colour: 'Colour',
  uploading: 'Encrypting & uploading image…',
  newCard: 'New card',
  imageUploadFailed: 'Image upload failed',
  pdfUploadFailed: 'PDF upload failed',
} as const;

export function pdfPagesText(count: number): string {
  return `PDF — ${count} page${count === 1 ? '' : 's'}`;
}

export const TOOLS: ReadonlyArray<{ tool: BoardTool; key: string; title: string; short: string }> = [
  { tool: 'select', key: 'V', title: 'Select / move', short: 'Select' },
  { tool: 'pan', key: 'H', title: 'Pan canvas', short: 'Pan' },
  { tool: 'card', key: 'C', title: 'Add card', short: 'Card' },
  { tool: 'image', key: 'I', title: 'Add image', short: 'Image' },
  { tool: 'pdf', key: 'P', title: 'Add PDF', short: 'PDF' },
  { tool: 'connect', key: 'E', title: 'Connect', short: 'Connect' },
];

/** How long the view's one-line notice stays. */
export const NOTICE_MS = 5000;
