import { saveExportFile, type SaveOutcome } from '../../exchange/saving';
import { exportFileName, type ExportFormat } from '../../exchange/formats';
import { deepCopy, type MapNode } from '../../map';
import { EDITOR_TEXTS } from './messages';

export interface ExportRequest {
  format: ExportFormat;
  /** The editor's own file name of the map. */
  baseName: string;
  pageTitle: string;
  versionLabel: string;
  root: MapNode;
}

/** Writes the map in the format and saves the file; a copy of the tree is taken first. */
export async function exportMap(
  request: ExportRequest,
  save: (blob: Blob, name: string) => Promise<SaveOutcome> = saveExportFile,
): Promise<SaveOutcome> {
  const root = deepCopy(request.root);
  const name =
    exportFileName({
      baseTitle: request.baseName,
      title: request.pageTitle,
      fallback: EDITOR_TEXTS.exportFallback,
      versionLabel: request.versionLabel,
    }) + request.format.extension;
  const blob = await request.format.serialize(root, request.baseName);
  return save(blob, name);
}
