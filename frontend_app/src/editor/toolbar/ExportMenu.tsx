import { useEffect, useRef, type RefObject } from 'react';
import { useLatest } from '../../shared';
import { showToast } from '../keyboard';
import { EXPORT_SAVED_TOAST_MS, exportFailedToast, exportSavedToast, TEXT } from './messages';

export interface ExportFormatEntry {
  label: string;
}

export interface ExportMenuProps<F extends ExportFormatEntry> {
  formats: readonly F[];
  /** Runs a format's export; answers the saved path when the desktop save dialog wrote the file. */
  onExportFormat: (format: F) => Promise<string | null | void> | string | null | void;
  onExportPng?: () => void;
  onExportPdf?: () => void;
  onClose: () => void;
  /** The button that opens the menu: a press on it is not a press outside. */
  anchorRef?: RefObject<HTMLElement | null>;
}

/** The export menu under the "Export" button. */
export function ExportMenu<F extends ExportFormatEntry>({
  formats,
  onExportFormat,
  onExportPng,
  onExportPdf,
  onClose,
  anchorRef,
}: ExportMenuProps<F>) {
  const menuRef = useRef<HTMLDivElement>(null);
  const closeRef = useLatest(onClose);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (menuRef.current?.contains(target) || anchorRef?.current?.contains(target))) return;
      closeRef.current();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [anchorRef, closeRef]);

  const runFormat = async (format: F) => {
    onClose();
    try {
      const path = await onExportFormat(format);
      if (typeof path === 'string' && path !== '') showToast(exportSavedToast(path), EXPORT_SAVED_TOAST_MS);
    } catch {
      showToast(exportFailedToast(format.label));
    }
  };

  const entry = (key: string, label: string, run: () => void) => (
    <button
      key={key}
      type="button"
      role="menuitem"
      className="mm-menu-item"
      onMouseDown={(e) => e.preventDefault()}
      onClick={run}
    >
      {label}
    </button>
  );

  return (
    <div ref={menuRef} className="mm-export-menu" role="menu">
      {formats.map((format, i) => entry(`f${i}`, format.label, () => void runFormat(format)))}
      {onExportPng &&
        entry('png', TEXT.pngImage, () => {
          onClose();
          onExportPng();
        })}
      {onExportPdf &&
        entry('pdf', TEXT.pdfDocument, () => {
          onClose();
          onExportPdf();
        })}
    </div>
  );
}
