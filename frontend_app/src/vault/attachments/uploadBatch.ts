import type { AttachmentClient } from './attachmentClient';
import { batchFailedMessage } from './messages';
import { UploadStepError } from './uploadAttachment';

/** A batch that stopped part way; every record it had made was deleted again. */
export class BatchUploadError extends Error {
  constructor(
    /** The file whose upload failed. */
    readonly failedName: string,
    /** Files of the batch that are not on the service (the failed one, those rolled back, those not reached). */
    readonly notKept: readonly string[],
    override readonly cause: unknown,
    /** Records whose deletion failed too; they never became listed as files of the batch. */
    readonly leftOver: readonly string[],
  ) {
    super(batchFailedMessage(failedName, cause instanceof Error ? cause.message : String(cause)));
    this.name = 'BatchUploadError';
  }
}

/**
 * Uploads the items one after the other. `upload` reports each record it
 * creates through `track`; when an item fails, every record of the batch is
 * deleted, so a batch is kept whole or not at all.
 */
export async function runUploadBatch<I, T>(
  client: Pick<AttachmentClient, 'deleteAttachment'>,
  vaultId: string,
  items: readonly I[],
  nameOf: (item: I) => string,
  upload: (item: I, track: (attachmentId: string) => void) => Promise<T>,
): Promise<T[]> {
  const created: string[] = [];
  const track = (id: string) => void created.push(id);
  const done: T[] = [];
  for (const item of items) {
    try {
      done.push(await upload(item, track));
    } catch (cause) {
      if (cause instanceof UploadStepError) track(cause.attachmentId);
      const leftOver: string[] = [];
      for (const id of [...created].reverse()) {
        try {
          await client.deleteAttachment(vaultId, id);
        } catch {
          leftOver.push(id);
        }
      }
      const inner = cause instanceof UploadStepError ? cause.cause : cause;
      throw new BatchUploadError(nameOf(item), items.map(nameOf), inner, leftOver);
    }
  }
  return done;
}
