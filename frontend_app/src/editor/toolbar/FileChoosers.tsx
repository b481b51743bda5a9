import { forwardRef, useImperativeHandle, useRef, type ChangeEvent } from 'react';

export interface FileChoosersHandle {
  /** Opens the chooser of files to attach (several at once). */
  chooseAttachments(): void;
  /** Opens the picture chooser; the picture goes to this node, else to the selected one. */
  choosePicture(nodeId?: string | null): void;
}

export interface FileChoosersProps {
  onAttachmentFiles?: (files: File[]) => void;
  onPictureFile?: (file: File, nodeId: string | null) => void;
}

/** The frame's hidden file inputs. Each is emptied after use, so the same file can be chosen again. */
export const FileChoosers = forwardRef<FileChoosersHandle, FileChoosersProps>(function FileChoosers(props, ref) {
  const attach = useRef<HTMLInputElement>(null);
  const picture = useRef<HTMLInputElement>(null);
  const pictureFor = useRef<string | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useImperativeHandle(ref, () => ({
    chooseAttachments: () => attach.current?.click(),
    choosePicture: (nodeId) => {
      pictureFor.current = nodeId ?? null;
      picture.current?.click();
    },
  }));

  const taken = (event: ChangeEvent<HTMLInputElement>): File[] => {
    const files = [...(event.target.files ?? [])];
    event.target.value = '';
    return files;
  };

  return (
    <>
      <input
        ref={attach}
        type="file"
        multiple
        hidden
        data-chooser="attachments"
        onChange={(e) => {
          const files = taken(e);
          if (files.length > 0) latest.current.onAttachmentFiles?.(files);
        }}
      />
      <input
        ref={picture}
        type="file"
        accept="image/*"
        hidden
        data-chooser="picture"
        onChange={(e) => {
          const [file] = taken(e);
          const nodeId = pictureFor.current;
          pictureFor.current = null;
          if (file) latest.current.onPictureFile?.(file, nodeId);
        }}
      />
    </>
  );
});
