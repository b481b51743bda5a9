// The editor page's file operations, bound to the open vault, the session
// keys and the page's lists and messages.
import { useEffect, useMemo, useState } from 'react';
import type { AttachmentRecord } from '../../api';
import { AttachmentOperations, IDLE_UPLOAD, type UploadState } from '../../vault/attachments';
import type { MapNode } from '../../map';
import { useLatest } from '../../shared';

export interface AttachmentPageBinding {
  vaultId: string;
  masterKey: Uint8Array | null;
  localMode: boolean;
  selectedNodeId: string;
  currentRoot: MapNode | null;
  records: readonly AttachmentRecord[];
  setRecordNode: (attachmentId: string, nodeId: string | null) => void;
  reloadLists: () => Promise<void>;
  flash: (text: string, ms: number) => void;
}

export interface AttachmentPageOperations {
  operations: AttachmentOperations;
  /** The vault-files error slot. */
  filesError: string | null;
  upload: UploadState;
}

export function useAttachmentOperations(binding: AttachmentPageBinding): AttachmentPageOperations {
  const latest = useLatest(binding);
  const [filesError, setFilesError] = useState<string | null>(null);
  const [upload, setUpload] = useState<UploadState>(IDLE_UPLOAD);
  const operations = useMemo(
    () =>
      new AttachmentOperations({
        vaultId: () => latest.current.vaultId,
        masterKey: () => latest.current.masterKey,
        localMode: () => latest.current.localMode,
        selectedNodeId: () => latest.current.selectedNodeId,
        currentRoot: () => latest.current.currentRoot,
        records: () => latest.current.records,
        setRecordNode: (id, nodeId) => latest.current.setRecordNode(id, nodeId),
        reloadLists: () => latest.current.reloadLists(),
        setError: setFilesError,
        setUpload,
        flash: (text, ms) => latest.current.flash(text, ms),
      }),
    // One set of cached previews per vault.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [binding.vaultId],
  );
  useEffect(() => () => operations.dispose(), [operations]);
  return { operations, filesError, upload };
}
