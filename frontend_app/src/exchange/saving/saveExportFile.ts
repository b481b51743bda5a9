import { saveExportFileCommand } from '../../desktop';
import { isDesktopShell } from '../../shell';
import { blobBytes } from './blobBytes';

export type SaveOutcome = { status: 'saved'; path: string } | { status: 'cancelled' } | { status: 'downloaded' };

/** The click waits a moment after the link is in the page; the address lives on a while after it. */
export const DOWNLOAD_CLICK_DELAY_MS = 50;
export const DOWNLOAD_URL_LIFETIME_MS = 10_000;

export interface SaveFileEnvironment {
  desktop: () => boolean;
  saveNative: (bytes: Uint8Array, fileName: string) => Promise<string | null>;
  document: Document;
  createObjectURL: (blob: Blob) => string;
  revokeObjectURL: (url: string) => void;
  setTimeout: (run: () => void, ms: number) => unknown;
}

function browserEnvironment(): SaveFileEnvironment {
  return {
    desktop: isDesktopShell,
    saveNative: saveExportFileCommand,
    document,
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
    setTimeout: (run, ms) => setTimeout(run, ms),
  };
}

function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('Could not read the file'));
    reader.readAsDataURL(blob);
  });
}

function clickLater(env: SaveFileEnvironment, href: string, fileName: string, afterClick?: () => void): Promise<void> {
  const link = env.document.createElement('a');
  link.href = href;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  env.document.body.appendChild(link);
  return new Promise((resolve) => {
    env.setTimeout(() => {
      link.click();
      link.remove();
      afterClick?.();
      resolve();
    }, DOWNLOAD_CLICK_DELAY_MS);
  });
}

/**
 * Saves a file the app made: through the desktop host's save dialog when it
 * runs inside it, else as a browser download. A failed native save is passed
 * on to the caller; a cancelled dialog is no failure.
 */
export async function saveExportFile(
  blob: Blob,
  fileName: string,
  env: SaveFileEnvironment = browserEnvironment(),
): Promise<SaveOutcome> {
  if (env.desktop()) {
    const path = await env.saveNative(await blobBytes(blob), fileName);
    return path === null || path === undefined ? { status: 'cancelled' } : { status: 'saved', path };
  }
  let url: string | null = null;
  try {
    url = env.createObjectURL(blob);
  } catch {
    url = null;
  }
  if (url !== null) {
    const made = url;
    await clickLater(env, made, fileName, () =>
      env.setTimeout(() => env.revokeObjectURL(made), DOWNLOAD_URL_LIFETIME_MS),
    );
  } else {
    await clickLater(env, await readAsDataUrl(blob), fileName);
  }
  return { status: 'downloaded' };
}
