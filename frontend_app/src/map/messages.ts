// Texts this area shows to the user.

export function attachmentsNotCopiedMessage(count: number, label: string): string {
  return `${count} file${count > 1 ? 's' : ''} could not be copied to ${label}`;
}

export const DUPLICATE_LABEL = 'the duplicate';
export const PASTED_COPY_LABEL = 'the pasted copy';
export const DEFAULT_IMAGE_TITLE = 'Image';
export const NO_DATE = '–';
