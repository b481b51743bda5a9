import { attachmentsApi } from '../../api';

/** The attachment rows of the service client that the roads use; tests hand in their own. */
export type AttachmentClient = Pick<
  typeof attachmentsApi,
  | 'listAttachments'
  | 'initAttachment'
  | 'completeAttachment'
  | 'copyAttachment'
  | 'getAttachmentDownload'
  | 'updateAttachmentNode'
  | 'deleteAttachment'
  | 'uploadPresigned'
  | 'downloadUrl'
>;

export const serviceAttachmentClient: AttachmentClient = attachmentsApi;
