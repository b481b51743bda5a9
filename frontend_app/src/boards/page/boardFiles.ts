// Pictures and PDFs placed on a board: sealed and stored as files of the
// vault (on the service, or in the local store through its attachment
// commands), referred to from the items by `src`, and opened again for
// display when the board opens.
import { base64ToBytes, bytesToBase64 } from '../../crypto';
import { downloadAttachment, uploadAttachment, type AttachmentClient } from '../../vault/attachments';
import type { BoardItemRecord } from '../boardDocument';
import { BOARD_PAGE_TEXTS } from './messages';
import { openLocalBoardFile, sealLocalBoardFile } from './localBoardFile';
import type { PdfThumbnail } from './renderPdfThumbnail';

/** An item's `src` for a file stored on the service. */
export const SERVICE_FILE_PREFIX = 'attachment:';
/** An item's `src` for a file stored in the local store. */
export const LOCAL_FILE_PREFIX = 'local-file:';
export const PDF_TYPE = 'application/pdf';
const DEFAULT_PICTURE_TYPE = 'image/jpeg';

export interface LocalFileStore {
  save(vaultId: string, fileId: string, dataBase64: string): Promise<unknown>;
  get(vaultId: string, fileId: string): Promise<string>;
}

export interface BoardFileDeps {
  vaultId: string;
  masterKey: Uint8Array;
  /** The service's attachment rows; null in local mode. */
  client: AttachmentClient | null;
  /** The local store's attachment commands; used in local mode. */
  local: LocalFileStore;
  /** Makes a displayable URL; the page remembers it for release. */
  createUrl: (blob: Blob) => string;
  renderPdf: (bytes: Uint8Array) => Promise<PdfThumbnail>;
  randomId: () => string;
}

export interface PickedPicture {
  storedSrc: string;
  displaySrc: string;
}

export interface PickedPdf {
  storedSrc: string;
  thumbnailSrc: string;
  pageCount: number;
}

export function pictureType(file: { type: string }): string {
  return file.type || DEFAULT_PICTURE_TYPE;
}

async function fileBytes(file: Blob, failure: string): Promise<Uint8Array> {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch {
    throw new Error(failure);
  }
}

async function storeFile(
  deps: BoardFileDeps,
  bytes: Uint8Array,
  name: string,
  contentType: string,
  role: 'board_image' | 'board_pdf',
): Promise<string> {
  if (deps.client) {
    const uploaded = await uploadAttachment(deps.client, deps.masterKey, {
      vaultId: deps.vaultId,
      name,
      contentType,
      bytes,
      meta: { content_type: contentType, duskfold_role: role },
    });
    return SERVICE_FILE_PREFIX + uploaded.id;
  }
  const fileId = `board-${deps.randomId()}`;
  const sealed = await sealLocalBoardFile(bytes, contentType, deps.masterKey);
  await deps.local.save(deps.vaultId, fileId, bytesToBase64(sealed));
  return LOCAL_FILE_PREFIX + fileId;
}

/** Seals and stores a chosen picture; answers its `src` and a URL to show at once. */
export async function storeBoardPicture(deps: BoardFileDeps, file: File): Promise<PickedPicture> {
  const bytes = await fileBytes(file, BOARD_PAGE_TEXTS.readFileFailed);
  const type = pictureType(file);
  const storedSrc = await storeFile(deps, bytes, file.name, type, 'board_image');
  return { storedSrc, displaySrc: deps.createUrl(new Blob([bytes as BlobPart], { type })) };
}

/** Draws a chosen PDF's first page, then seals and stores the PDF. */
export async function storeBoardPdf(deps: BoardFileDeps, file: File): Promise<PickedPdf> {
  const bytes = await fileBytes(file, BOARD_PAGE_TEXTS.readPdfFailed);
  const { thumbnail, pageCount } = await deps.renderPdf(bytes);
  const storedSrc = await storeFile(deps, bytes, file.name, PDF_TYPE, 'board_pdf');
  return { storedSrc, thumbnailSrc: thumbnail, pageCount };
}

/** Whether `src` names a file this board stores (as opposed to data kept inside the document). */
export function isStoredFile(src: string): boolean {
  return src.startsWith(SERVICE_FILE_PREFIX) || src.startsWith(LOCAL_FILE_PREFIX);
}

async function openStoredFile(deps: BoardFileDeps, src: string): Promise<{ bytes: Uint8Array; contentType: string }> {
  if (src.startsWith(SERVICE_FILE_PREFIX)) {
    if (!deps.client) throw new Error('No service in local mode');
    const got = await downloadAttachment(
      deps.client,
      deps.masterKey,
      deps.vaultId,
      src.slice(SERVICE_FILE_PREFIX.length),
    );
    return { bytes: got.bytes, contentType: got.contentType };
  }
  const stored = await deps.local.get(deps.vaultId, src.slice(LOCAL_FILE_PREFIX.length));
  return openLocalBoardFile(base64ToBytes(stored), deps.masterKey);
}

/**
 * Opens every stored picture and PDF of the document, all at once; answers
 * `src` → displayable URL for those that opened. A file that cannot be
 * fetched or opened is left out: its item keeps its placeholder or its
 * stored thumbnail.
 */
export async function resolveBoardFiles(
  deps: BoardFileDeps,
  items: readonly BoardItemRecord[],
): Promise<Record<string, string>> {
  const wanted = new Map<string, 'image' | 'pdf'>();
  for (const item of items) {
    if ((item.type === 'image' || item.type === 'pdf') && isStoredFile(item.src)) wanted.set(item.src, item.type);
  }
  const found: Record<string, string> = {};
  await Promise.allSettled(
    [...wanted].map(async ([src, type]) => {
      const file = await openStoredFile(deps, src);
      found[src] =
        type === 'image'
          ? deps.createUrl(new Blob([file.bytes as BlobPart], { type: file.contentType || DEFAULT_PICTURE_TYPE }))
          : (await deps.renderPdf(file.bytes)).thumbnail;
    }),
  );
  return found;
}

/** Removes a stored file nothing refers to any more (an upload whose item went away meanwhile). */
export async function discardBoardFile(deps: BoardFileDeps, src: string): Promise<void> {
  // The local store has no delete command: a stray local file only takes room.
  if (deps.client && src.startsWith(SERVICE_FILE_PREFIX)) {
    await deps.client.deleteAttachment(deps.vaultId, src.slice(SERVICE_FILE_PREFIX.length));
  }
}
