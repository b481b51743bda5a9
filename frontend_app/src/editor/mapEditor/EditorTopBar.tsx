// The bar above the canvas: the phone's title bar, or the desktop toolbar
// with the title field, the version, the actions and the save button.
import type { ReactNode } from 'react';
import type { EditorActionHandlers } from '../actions';
import type { KeyScheme } from '../keyboard';
import { PhoneTopBar } from '../phone';
import { EditorToolbar, type SaveStatus, type ToolbarExport } from '../toolbar';
import type { ActionView } from '../actions';
import type { EditorTitle, EditorVersion } from './mapEditorProps';

export interface EditorTopBarProps {
  phone: boolean;
  title: EditorTitle;
  version: EditorVersion;
  save: SaveStatus & { onSave: () => void };
  onBack?: () => void;
  state: ActionView;
  handlers: EditorActionHandlers;
  scheme: KeyScheme;
  mac?: boolean;
  exporting?: ToolbarExport;
  exportMenuOpen: boolean;
  onExportMenuOpenChange: (open: boolean) => void;
  onOpenSettings?: (tab: string) => void;
  /** The open pickers, placed under their toolbar buttons. */
  pickers: { colourPicker: ReactNode; iconPicker: ReactNode };
}

export function EditorTopBar(p: EditorTopBarProps) {
  if (p.phone)
    return (
      <PhoneTopBar
        title={p.title.text}
        versionLabel={p.version.label}
        versionTooltip={p.version.tooltip}
        save={p.save}
      />
    );
  return (
    <EditorToolbar
      title={p.title.text}
      onTitleChange={p.title.onChange}
      versionLabel={p.version.label}
      versionTooltip={p.version.tooltip}
      titleChanged={p.title.changed}
      onRenameTitle={p.title.onRename}
      renamingTitle={p.title.renaming}
      onBack={p.onBack}
      save={p.save}
      state={p.state}
      handlers={p.handlers}
      scheme={p.scheme}
      mac={p.mac}
      exporting={p.exporting}
      exportMenuOpen={p.exportMenuOpen}
      onExportMenuOpenChange={p.onExportMenuOpenChange}
      historyOpen={p.version.historyOpen}
      onOpenSettings={p.onOpenSettings}
      colourPicker={p.pickers.colourPicker}
      iconPicker={p.pickers.iconPicker}
    />
  );
}
