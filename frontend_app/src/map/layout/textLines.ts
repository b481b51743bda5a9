// Lines that reference an attached file are kept in the text for the file's
// sake but are not drawn.
const ATTACHMENT_LINE = /^\[Attachment:\s*(.+?)\]\(attachment:\/\/([^)]+)\)$/;

export function visibleTextLines(text: unknown): string[] {
  // Most nodes hold one plain line: no split, no filter, one small array.
  if (typeof text === 'string' && !text.includes('\n') && !text.includes('attachment://')) return [text];
  return (typeof text === 'string' ? text : '')
    .split('\n')
    .filter((line) => !line.includes('attachment://') || !ATTACHMENT_LINE.test(line.trim()));
}

export function attachmentLineId(line: string): string | null {
  return ATTACHMENT_LINE.exec(line.trim())?.[2] ?? null;
}
