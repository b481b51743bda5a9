// Publishing and unpublishing a map, as the Publish tab runs them. The
// service keeps a publish that stops part way out of sight, so a failure
// here leaves readers with the previous publication or with none.
import type { AttachmentRecord, PublicationRecord } from '../../api';
import type { MapDocument } from '../../map';
import { PUBLISH_TEXTS } from './messages';
import {
  buildPublicationPayload,
  encodePayload,
  publicationTitle,
  publishableFiles,
  PUBLICATION_MEDIA_TYPE,
  type PublishedAttachmentRef,
} from './publicationPayload';

export type BrandingMode = 'cobaltnest' | 'none' | 'custom';

export interface PublishForm {
  includeAttachments: boolean;
  brandingMode: BrandingMode;
}

/** What publishing needs from the service and the keys; the tab passes the real ones. */
export interface PublishDeps {
  publication: {
    create(
      id: string,
      input: {
        title: string;
        content_type: string;
        size_bytes: number;
        include_attachments: boolean;
        branding_mode: string;
      },
    ): Promise<{ upload_url: string; upload_headers?: Record<string, string> }>;
    complete(id: string, input: { version_id: string; checksum_sha256: string }): Promise<void>;
    initAttachment(
      id: string,
      input: { name: string; content_type: string; size: number; node_id: string | null; source_attachment_id: string },
    ): Promise<{ attachment_id: string; upload_url: string; upload_headers?: Record<string, string> }>;
    completeAttachment(id: string, aid: string, input: { version_id: string; checksum_sha256: string }): Promise<void>;
    unpublish(id: string): Promise<void>;
  };
  listAttachments(id: string): Promise<AttachmentRecord[]>;
  getAttachmentDownload(
    id: string,
    aid: string,
  ): Promise<{ download_url: string; content_type?: string; encrypted?: boolean; encryption_meta?: unknown }>;
  downloadUrl(address: string): Promise<Uint8Array>;
  uploadPresigned(address: string, bytes: Uint8Array, headers?: Record<string, string>): Promise<string | null>;
  decryptAttachment(bytes: Uint8Array, meta: Record<string, unknown> | null | undefined): Promise<Uint8Array>;
  sha256Hex(bytes: Uint8Array): Promise<string>;
  now(): Date;
}

export interface PublishInput {
  vaultId: string;
  document: MapDocument;
  titleField: string;
  savedTitle: string | null;
  attachments: readonly AttachmentRecord[];
  form: PublishForm;
  wasPublished: boolean;
}

/** Publishes; answers the confirmation to show. */
export async function publishMap(deps: PublishDeps, input: PublishInput): Promise<string> {
  const { vaultId, form } = input;
  const title = publicationTitle(input.titleField, input.savedTitle);
  const slot = await deps.publication.create(vaultId, {
    title,
    content_type: PUBLICATION_MEDIA_TYPE,
    size_bytes: 0,
    include_attachments: form.includeAttachments,
    branding_mode: form.brandingMode,
  });
  const refs: PublishedAttachmentRef[] = [];
  if (form.includeAttachments) {
    const known = input.attachments.length > 0 ? input.attachments : await deps.listAttachments(vaultId);
    for (const file of publishableFiles(known)) {
      const ticket = await deps.getAttachmentDownload(vaultId, file.id);
      const stored = await deps.downloadUrl(ticket.download_url);
      const plain = ticket.encrypted
        ? await deps.decryptAttachment(
            stored,
            (ticket.encryption_meta ?? file.encryption_meta) as Record<string, unknown>,
          )
        : stored;
      const contentType = ticket.content_type || file.content_type || 'application/octet-stream';
      const nodeId = file.node_id ?? null;
      const up = await deps.publication.initAttachment(vaultId, {
        name: file.name,
        content_type: contentType,
        size: plain.length,
        node_id: nodeId,
        source_attachment_id: file.id,
      });
      const version = await deps.uploadPresigned(up.upload_url, plain, {
        ...(up.upload_headers ?? {}),
        'Content-Type': contentType,
      });
      await deps.publication.completeAttachment(vaultId, up.attachment_id, {
        version_id: version ?? '',
        checksum_sha256: await deps.sha256Hex(plain),
      });
      refs.push({
        source_attachment_id: file.id,
        published_attachment_id: up.attachment_id,
        name: file.name,
        content_type: contentType,
        size_bytes: plain.length,
        node_id: nodeId,
      });
    }
  }
  const bytes = encodePayload(
    buildPublicationPayload({ title, document: input.document, attachments: refs, now: deps.now() }),
  );
  const version = await deps.uploadPresigned(slot.upload_url, bytes, {
    ...(slot.upload_headers ?? {}),
    'Content-Type': PUBLICATION_MEDIA_TYPE,
  });
  await deps.publication.complete(vaultId, { version_id: version ?? '', checksum_sha256: await deps.sha256Hex(bytes) });
  return input.wasPublished ? PUBLISH_TEXTS.mapRepublished : PUBLISH_TEXTS.mapPublished;
}

export function isPublished(record: PublicationRecord | null): boolean {
  return record !== null;
}
