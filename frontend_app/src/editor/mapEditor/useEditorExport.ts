// The Export menu of the frame: the file formats through the page, and the
// PNG and PDF pictures drawn here from the session.
import { useMemo, type ReactElement, type RefObject } from 'react';
import { exportFileName, exportFormats, type ExportFormat } from '../../exchange/formats';
import type { MapEditorSession } from '../../map';
import { exportPdf, exportPng } from '../../exchange/mapPicture';
import type { MapCanvasHandle } from '../canvas';
import { showToast } from '../keyboard';
import type { ToolbarExport } from '../toolbar';
import { usePictureExport, type PictureExportDeps } from '../usePictureExport';
import type { MapEditorProps } from './mapEditorProps';

const EXPORT_FALLBACK = 'mindmap';

export interface EditorExport {
  /** The menu's entries; none without the page's `onExport`. */
  exporting: ToolbarExport | undefined;
  /** The question before saving a picture too small to read. */
  pictureDialog: ReactElement | null;
}

export function useEditorExport(
  session: MapEditorSession,
  canvas: RefObject<MapCanvasHandle | null>,
  latest: { readonly current: MapEditorProps },
  /** The page saves exported files (`onExport`). */
  offered: boolean,
): EditorExport {
  const deps = useMemo<{ current: PictureExportDeps }>(
    () => ({
      current: {
        session,
        liveDrawing: () => canvas.current?.element() ?? null,
        versionLabel: () => latest.current.version.label,
        versionSavedAt: () => latest.current.version.savedAt,
        baseName: () =>
          exportFileName({
            title: latest.current.title.text,
            fallback: EXPORT_FALLBACK,
            versionLabel: latest.current.version.label,
          }),
        toast: showToast,
      },
    }),
    [session, canvas, latest],
  );
  const { exportPicture, dialog } = usePictureExport(deps);
  const exporting = useMemo(
    () =>
      offered
        ? {
            formats: exportFormats,
            onExportFormat: async (format: ExportFormat) => {
              const baseName = exportFileName({ title: latest.current.title.text, fallback: EXPORT_FALLBACK });
              const outcome = await latest.current.onExport?.(format, baseName);
              return outcome?.status === 'saved' ? outcome.path : null;
            },
            onExportPng: () => void exportPicture(exportPng),
            onExportPdf: () => void exportPicture(exportPdf),
          }
        : undefined,
    [offered, exportPicture, latest],
  );
  return { exporting, pictureDialog: dialog };
}
