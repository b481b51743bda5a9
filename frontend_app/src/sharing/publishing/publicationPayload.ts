// The plain copy of a map that publishing uploads. No React.
import type { AttachmentRecord } from '../../api';
import type { MapDocument, MapNode } from '../../map';

export const PUBLICATION_MEDIA_TYPE = 'application/vnd.cobaltnest.publication+json';
export const PUBLICATION_FORMAT = 'cobaltnest-publication-v1';

export interface PublishedAttachmentRef {
  source_attachment_id: string;
  published_attachment_id: string;
  name: string;
  content_type: string;
  size_bytes: number;
  node_id: string | null;
}

export interface PublicationPayload {
  format: typeof PUBLICATION_FORMAT;
  title: string;
  exported_at: string;
  tree: MapDocument;
  attachments: PublishedAttachmentRef[];
}

export function publicationTitle(titleField: string, savedTitle: string | null | undefined): string {
  return titleField.trim() || (savedTitle ?? '').trim() || 'Untitled map';
}

/**
 * A copy of the tree for the public: links to other vaults keep their target
 * but lose their label, which is the title of a private vault.
 */
export function publicTree(document: MapDocument): MapDocument {
  const copy = (node: MapNode): MapNode => {
    const next: MapNode = { ...node, children: (node.children ?? []).map(copy) };
    if (node.link && typeof node.link === 'object') {
      const { label: _label, ...link } = node.link;
      next.link = link;
    }
    return next;
  };
  return { ...document, root: copy(document.root) };
}

export function buildPublicationPayload(input: {
  title: string;
  document: MapDocument;
  attachments: PublishedAttachmentRef[];
  now: Date;
}): PublicationPayload {
  return {
    format: PUBLICATION_FORMAT,
    title: input.title,
    exported_at: input.now.toISOString(),
    tree: publicTree(input.document),
    attachments: input.attachments,
  };
}

export function encodePayload(payload: PublicationPayload): Uint8Array {
  return new TextEncoder().encode(JSON.stringify(payload));
}

function roleOf(record: AttachmentRecord): unknown {
  return record.encryption_meta?.duskfold_role;
}

/** The vault's files that go public: complete, and not previews of any kind. */
export function publishableFiles(records: readonly AttachmentRecord[]): AttachmentRecord[] {
  return records.filter((r) => r.status === 'available' && roleOf(r) !== 'preview' && roleOf(r) !== 'vault_preview');
}
