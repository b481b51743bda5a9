// The map editor's pictures: setting one from a file, paste and drop, the
// size classes, the sharper copies drawn for larger pictures, and opening
// the full picture.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type DragEvent } from 'react';
import {
  filesAttachedToast,
  nodeAttachmentsOf,
  withAttachedFiles,
  type ExternalNodeAttachments,
} from '../../vault/attachments';
import {
  findNode,
  updateNode,
  type ImageSizes,
  type LayoutBox,
  type LayoutMap,
  type MapEditorSession,
  type MapNode,
  type NodeAttachment,
} from '../../map';
import { useLatest } from '../../shared';
import { isDesktopShell } from '../../shell';
import { makeSharperCopy, sharperCopyKey, sharperCopyPixels } from './makeSharperCopy';
import { makeThumbnail } from './makeThumbnail';
import { PICTURE_TEXTS } from './messages';
import {
  clampImageSizes,
  warnsAboutLargePictures,
  withoutPicture,
  withPicture,
  withPictureSize,
  type PictureSizeClass,
} from './pictureEdits';
import { readDesktopClipboardImage } from './readDesktopClipboardImage';

/** How long after a handled paste the Ctrl+V fallback stays quiet. */
export const PASTE_QUIET_MS = 1000;
/** The wait after Ctrl+V before the desktop clipboard is asked, so the paste event comes first. */
export const CTRL_V_DELAY_MS = 150;

export interface PictureBranchClipboard {
  readonly hasContent: boolean;
  readonly record: { outline: string; onSystemClipboard: boolean } | null;
  pasteBranches(targetId: string): Promise<unknown>;
}

export interface PicturesDeps {
  session: MapEditorSession;
  external: ExternalNodeAttachments;
  /** Decrypted previews by attachment id (a picture's is the full picture). */
  previews: ReadonlyMap<string, string>;
  layout: LayoutMap;
  upload?: (nodeId: string, files: File[]) => Promise<NodeAttachment[]>;
  openAttachment: (file: NodeAttachment) => void;
  toast: (text: string) => void;
  clipboard: PictureBranchClipboard;
  /** Paste and drop are the editor's only while nothing else holds the keys (text edit, notes, a dialog). */
  pasteBlocked: () => boolean;
  /** The node under a client point. */
  nodeAtPoint: (clientX: number, clientY: number) => string | null;
  /** The canvas's drawn node groups, to mark a drop target. */
  nodeElement: (nodeId: string) => Element | null;
  select: (nodeId: string) => void;
  /** Whether the event's target is a text field (pastes there stay the field's). */
  isTextTarget: (target: EventTarget | null) => boolean;
  isMac: boolean;
}

export interface PicturesControl {
  busy: boolean;
  receivingNodeId: string | null;
  setPictureFromFile: (nodeId: string, file: File) => Promise<void>;
  setPictureSize: (nodeId: string, size: PictureSizeClass) => void;
  setImageSizes: (sizes: ImageSizes) => void;
  removePicture: (nodeId: string) => void;
  openFullPicture: (nodeId: string) => void;
  sharperPicture: (node: MapNode, box: LayoutBox) => string | null;
  onDragOver: (event: DragEvent) => void;
  onDragLeave: (event: DragEvent) => void;
  onDrop: (event: DragEvent) => void;
}

const hasFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');

function pictureFileOf(data: DataTransfer | null): File | null {
  for (const item of Array.from(data?.items ?? [])) {
    if (item.kind === 'file' && item.type.startsWith('image/')) {
      const file = item.getAsFile();
      if (file) return file;
    }
  }
  return null;
}

export function usePictures(deps: PicturesDeps): PicturesControl {
  const latest = useLatest(deps);
  const { session } = deps;
  const [busy, setBusy] = useState(false);
  const [receivingNodeId, setReceiving] = useState<string | null>(null);

  const setPictureFromFile = useCallback(
    async (nodeId: string, file: File) => {
      const { toast, upload } = latest.current;
      let thumb;
      try {
        thumb = await makeThumbnail(file);
      } catch {
        toast(PICTURE_TEXTS.notAPicture);
        return;
      }
      if (!upload) {
        const next = withPicture(session.tree, nodeId, { ...thumb, name: file.name });
        if (next) session.apply({ tree: next });
        toast(PICTURE_TEXTS.added);
        return;
      }
      setBusy(true);
      try {
        const made = await upload(nodeId, [file]);
        // The latest tree: edits made during the upload stay.
        const first = made[0];
        const pictured = withPicture(session.tree, nodeId, {
          ...thumb,
          name: file.name,
          attachment_id: first?.attachment_id ?? null,
        });
        if (!pictured) return;
        const next = made.length > 0 ? (withAttachedFilesOnly(pictured, nodeId, made) ?? pictured) : pictured;
        session.apply({ tree: next });
        toast(first ? PICTURE_TEXTS.added : PICTURE_TEXTS.addedWithoutCopy);
      } catch {
        toast(PICTURE_TEXTS.uploadFailed);
      } finally {
        setBusy(false);
      }
    },
    [latest, session],
  );

  const setPictureSize = useCallback(
    (nodeId: string, size: PictureSizeClass) => {
      const next = withPictureSize(session.tree, nodeId, size);
      if (!next) return;
      session.apply({ tree: next });
      if (warnsAboutLargePictures(next, size)) latest.current.toast(PICTURE_TEXTS.manyLarge);
    },
    [latest, session],
  );

  const setImageSizes = useCallback((sizes: ImageSizes) => session.setImageSizes(clampImageSizes(sizes)), [session]);

  const removePicture = useCallback(
    (nodeId: string) => {
      const next = withoutPicture(session.tree, nodeId);
      if (!next) return;
      session.apply({ tree: next });
      latest.current.toast(PICTURE_TEXTS.removed);
    },
    [latest, session],
  );

  const openFullPicture = useCallback(
    (nodeId: string) => {
      const { toast, external, openAttachment } = latest.current;
      const node = findNode(session.tree, nodeId)?.node;
      const id = node?.image?.attachment_id;
      if (!node || !id) {
        toast(PICTURE_TEXTS.noFullCopy);
        return;
      }
      const file = nodeAttachmentsOf(node.attachments, external[nodeId]).find((a) => a.attachment_id === id);
      if (!file) {
        toast(PICTURE_TEXTS.fullCopyGone);
        return;
      }
      openAttachment(file);
    },
    [latest, session.tree],
  );

  // ---- paste -------------------------------------------------------------

  const lastPaste = useRef(0);
  const askDesktop = useCallback(async () => {
    const d = latest.current;
    if (Date.now() - lastPaste.current < PASTE_QUIET_MS) return;
    const asked = Date.now();
    const file = isDesktopShell() ? await readDesktopClipboardImage() : null;
    if (lastPaste.current > asked) return;
    if (file) {
      lastPaste.current = Date.now();
      void setPictureFromFile(session.selectedId, file);
      return;
    }
    if (d.clipboard.hasContent) {
      lastPaste.current = Date.now();
      void d.clipboard.pasteBranches(session.selectedId);
    }
  }, [latest, session.selectedId, setPictureFromFile]);

  // Subscribed in the commit that draws the map, so a paste pressed as it
  // appears is not lost before the passive effects run.
  useLayoutEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      const d = latest.current;
      if (d.pasteBlocked() || d.isTextTarget(event.target)) return;
      const picture = pictureFileOf(event.clipboardData);
      if (picture) {
        event.preventDefault();
        lastPaste.current = Date.now();
        if (!session.selectedId) d.toast(PICTURE_TEXTS.selectNode);
        else void setPictureFromFile(session.selectedId, picture);
        return;
      }
      const text = (event.clipboardData?.getData('text/plain') ?? '').replace(/\r\n?/g, '\n').trim();
      const record = d.clipboard.record;
      if (record?.onSystemClipboard && text !== '' && text !== record.outline.trim()) {
        // The system clipboard holds something newer than the copied branch.
        lastPaste.current = Date.now();
        return;
      }
      if (d.clipboard.hasContent) event.preventDefault();
      void askDesktop();
    };
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onKey = (event: KeyboardEvent) => {
      const d = latest.current;
      const mod = d.isMac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
      if (!mod || event.code !== 'KeyV' || event.shiftKey || event.altKey || event.repeat) return;
      if (d.pasteBlocked() || d.isTextTarget(event.target)) return;
      clearTimeout(timer);
      timer = setTimeout(() => void askDesktop(), CTRL_V_DELAY_MS);
    };
    window.addEventListener('paste', onPaste);
    window.addEventListener('keydown', onKey);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('paste', onPaste);
      window.removeEventListener('keydown', onKey);
    };
  }, [session, setPictureFromFile, askDesktop, latest]);

  // ---- drop --------------------------------------------------------------

  const marked = useRef<Element | null>(null);
  const mark = useCallback(
    (nodeId: string | null) => {
      marked.current?.classList.remove('mm-drop-target');
      marked.current = nodeId ? latest.current.nodeElement(nodeId) : null;
      marked.current?.classList.add('mm-drop-target');
    },
    [latest],
  );
  useEffect(() => () => mark(null), [mark]);

  const onDragOver = useCallback(
    (event: DragEvent) => {
      if (!hasFiles(event) || !latest.current.upload) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
      mark(latest.current.nodeAtPoint(event.clientX, event.clientY));
    },
    [latest, mark],
  );

  const onDragLeave = useCallback(
    (event: DragEvent) => {
      const to = event.relatedTarget as Node | null;
      if (!to || !(event.currentTarget as Node).contains(to)) mark(null);
    },
    [mark],
  );

  const onDrop = useCallback(
    (event: DragEvent) => {
      const d = latest.current;
      if (!hasFiles(event) || !d.upload) return;
      const files = Array.from(event.dataTransfer?.files ?? []);
      if (files.length === 0) return;
      event.preventDefault();
      const nodeId = d.nodeAtPoint(event.clientX, event.clientY);
      mark(null);
      if (!nodeId) return;
      const node = findNode(session.tree, nodeId)?.node;
      const only = files.length === 1 ? files[0] : undefined;
      if (only && only.type.startsWith('image/') && !node?.image?.thumb) {
        d.select(nodeId);
        void setPictureFromFile(nodeId, only);
        return;
      }
      const upload = d.upload;
      setReceiving(nodeId);
      void (async () => {
        try {
          const made = await upload(nodeId, files);
          if (made.length === 0) return;
          const next = withAttachedFiles(session.tree, nodeId, made);
          if (!next) return;
          session.apply({ tree: next, select: nodeId, clearMultiSelection: true });
          d.select(nodeId);
          latest.current.toast(filesAttachedToast(made.length));
        } finally {
          setReceiving(null);
        }
      })();
    },
    [latest, mark, session, setPictureFromFile],
  );

  // ---- sharper copies ----------------------------------------------------

  const [copies, setCopies] = useState<ReadonlyMap<string, string>>(new Map());
  const making = useRef(new Set<string>());
  const failed = useRef(new Set<string>());
  const made = useRef(new Map<string, string>());
  useEffect(
    () => () => {
      for (const url of made.current.values()) URL.revokeObjectURL(url);
      made.current.clear();
    },
    [],
  );

  const keyOf = useCallback((node: MapNode, box: LayoutBox): string | null => {
    const image = node.image;
    const drawn = box.parts.image;
    if (!image?.attachment_id || !drawn) return null;
    if (Math.max(drawn.w, drawn.h) <= Math.max(image.w, image.h)) return null;
    return sharperCopyKey(image.attachment_id, drawn.w, drawn.h, window.devicePixelRatio);
  }, []);

  const { layout, previews } = deps;
  useEffect(() => {
    // Without a loaded picture there is nothing to sharpen: a large map's
    // drop or first frame does not walk every box for it.
    if (previews.size === 0) return;
    for (const box of layout.values()) {
      const node = box.node;
      const key = keyOf(node, box);
      const source = node.image?.attachment_id ? previews.get(node.image.attachment_id) : undefined;
      if (!key || !source || made.current.has(key) || making.current.has(key) || failed.current.has(key)) continue;
      making.current.add(key);
      void (async () => {
        try {
          const picture = await (await fetch(source)).blob();
          const url = await makeSharperCopy(picture, sharperCopyPixels(key));
          made.current.set(key, url);
          setCopies(new Map(made.current));
        } catch {
          failed.current.add(key);
        } finally {
          making.current.delete(key);
        }
      })();
    }
  }, [layout, previews, copies, keyOf]);

  const sharperPicture = useCallback(
    (node: MapNode, box: LayoutBox) => {
      const key = keyOf(node, box);
      return key ? (copies.get(key) ?? null) : null;
    },
    [copies, keyOf],
  );

  return {
    busy,
    receivingNodeId,
    setPictureFromFile,
    setPictureSize,
    setImageSizes,
    removePicture,
    openFullPicture,
    sharperPicture,
    onDragOver,
    onDragLeave,
    onDrop,
  };
}

/** The node's files list gains the new records; its text gets no reference line for a picture. */
function withAttachedFilesOnly(root: MapNode, nodeId: string, files: readonly NodeAttachment[]): MapNode | null {
  return updateNode(root, nodeId, (node) => {
    node.attachments = [...(node.attachments ?? []), ...files];
  });
}
