import { DEFAULT_ROOT_TEXT, ROOT_ID, type MapDocument, type MapNode } from '../map';
import { CryptoError } from './cryptoError';
import { openJson, sealJson } from './jsonDocumentCodec';

/**
 * What a stored map blob opens to: the parsed document as it was written, or
 * the bare default map (no view state, no image sizes) that the document
 * normaliser completes.
 */
export type StoredMapDocument = Omit<MapDocument, 'view_state' | 'image_sizes'> &
  Partial<Pick<MapDocument, 'view_state' | 'image_sizes'>>;

export interface DecryptedTree {
  document: StoredMapDocument;
  /**
   * True when the blob held something other than a map (another `version`
   * or none) and `document` is the default map in its place: saving that
   * would overwrite content this build could not read.
   */
  fallback: boolean;
}

function defaultMap(): StoredMapDocument {
  const root: MapNode = { id: ROOT_ID, text: DEFAULT_ROOT_TEXT, children: [], collapsed: false };
  return { version: 'tree', root };
}

/** A map document as compact JSON, sealed under its DEK: the raw vault blob. */
export function encryptTree(mapDocument: MapDocument | StoredMapDocument, dek: Uint8Array): Promise<Uint8Array> {
  return sealJson(mapDocument, dek);
}

/** Opens a map blob and says whether the default map stands in for what it held. */
export async function decryptTreeChecked(sealed: Uint8Array, dek: Uint8Array): Promise<DecryptedTree> {
  const parsed = await openJson(sealed, dek);
  if (parsed === null) throw new CryptoError('not-json');
  const version = (parsed as { version?: unknown }).version;
  if (version !== 'tree') return { document: defaultMap(), fallback: true };
  return { document: parsed as StoredMapDocument, fallback: false };
}

/**
 * Opens a map blob; anything but a "tree" document answers the default map.
 * Editors that save back should use `decryptTreeChecked` and refuse to save
 * over a fallback.
 */
export async function decryptTree(sealed: Uint8Array, dek: Uint8Array): Promise<StoredMapDocument> {
  return (await decryptTreeChecked(sealed, dek)).document;
}
