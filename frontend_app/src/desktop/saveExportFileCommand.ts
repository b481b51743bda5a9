import { invokeRawCommand } from './invokeCommand';

function utf8Base64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

/**
 * Hands an exported file to the host's native save dialog. The bytes go as
 * the raw request body; the name travels Base64-encoded so that any UTF-8
 * name survives a header. Answers the saved path, or null when cancelled.
 */
export function saveExportFileCommand(bytes: Uint8Array, fileName: string): Promise<string | null> {
  return invokeRawCommand<string | null>('save_export_file', bytes, { 'x-file-name': utf8Base64(fileName) });
}
