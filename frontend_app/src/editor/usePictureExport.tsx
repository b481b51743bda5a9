// The PNG and PDF exports of the editor: a large map is painted from the
// layout a part at a time, so the page keeps answering, and a picture too
// small to read is only saved when the user says so.
import { useCallback, useRef, useState, type ReactElement, type RefObject } from 'react';
import { drawWholeMap, SMALL_TEXT_TEXTS, type exportPng, type SmallText } from '../exchange/mapPicture';
import type { MapEditorSession } from '../map';
import { ConfirmDialog } from '../ui';
import { CULL_FROM_NODES } from './canvas/visibleArea';

export interface PictureExportDeps {
  session: MapEditorSession;
  liveDrawing: () => SVGSVGElement | null;
  versionLabel: () => string;
  versionSavedAt: () => string | null | undefined;
  baseName: () => string;
  toast: (text: string, ms?: number) => void;
}

export interface PictureExport {
  exportPicture: (run: typeof exportPng) => Promise<void>;
  dialog: ReactElement | null;
}

export function usePictureExport(deps: RefObject<PictureExportDeps>): PictureExport {
  const [asking, setAsking] = useState<SmallText | null>(null);
  const answer = useRef<((go: boolean) => void) | null>(null);
  const busy = useRef(false);

  const settle = useCallback((go: boolean) => {
    answer.current?.(go);
    answer.current = null;
    setAsking(null);
  }, []);

  const exportPicture = useCallback(
    async (run: typeof exportPng) => {
      const d = deps.current;
      const live = d.liveDrawing();
      // One picture at a time: a second click while one is drawn changes nothing.
      if (!live || busy.current) return;
      busy.current = true;
      const laidOut = d.session.layout();
      // A large map's canvas draws only what is near the view: the picture draws it whole.
      const whole =
        laidOut.size >= CULL_FROM_NODES
          ? drawWholeMap({ tree: d.session.tree, layout: laidOut, hiddenSides: d.session.hiddenSides, like: live })
          : null;
      try {
        await run({
          drawing: () => whole ?? live,
          versionLabel: d.versionLabel(),
          savedAt: d.versionSavedAt(),
          baseName: d.baseName(),
          toast: d.toast,
          confirmSmallText: (small) =>
            new Promise<boolean>((resolve) => {
              answer.current = resolve;
              setAsking(small);
            }),
        });
      } finally {
        whole?.dispose();
        busy.current = false;
      }
    },
    [deps],
  );

  const dialog = asking ? (
    <ConfirmDialog
      open
      pill={SMALL_TEXT_TEXTS.pill}
      title={SMALL_TEXT_TEXTS.title}
      message={SMALL_TEXT_TEXTS.message(asking.textPx, asking.width, asking.height)}
      confirmLabel={SMALL_TEXT_TEXTS.confirm}
      cancelLabel={SMALL_TEXT_TEXTS.cancel}
      onConfirm={() => settle(true)}
      onClose={() => settle(false)}
    />
  ) : null;
  return { exportPicture, dialog };
}
