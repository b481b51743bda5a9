// Public face of the editor frame: the toolbar, its menus, the search bar and the status bar.
export {
  EditorToolbar,
  RIBBON_TABS,
  type EditorToolbarProps,
  type ToolbarState,
  type ToolbarExport,
  type RibbonTab,
} from './EditorToolbar';
export { ToolbarButton, keepFocus, type ToolbarButtonProps } from './ToolbarButton';
export { SaveButton, type SaveButtonProps } from './SaveButton';
export { saveButtonLook, type SaveStatus, type SaveButtonLook } from './saveButtonState';
export { SettingsButton, type SettingsButtonProps } from './SettingsButton';
export { ExportMenu, type ExportMenuProps, type ExportFormatEntry } from './ExportMenu';
export { OverflowMenu, OVERFLOW_ENTRIES, type OverflowMenuProps } from './OverflowMenu';
export { SearchBar, type SearchBarProps } from './SearchBar';
export { StatusBar, type StatusBarProps } from './StatusBar';
export { nodeCountText, selectedText } from './statusBarText';
export { frameAttributes } from './frameAttributes';
export { notesTip, TIP, TEXT, SAVE_TIP } from './messages';
export { useSearchBar, SEARCH_FOCUS_MS, type SearchBarControl } from './useSearchBar';
export { FileChoosers, type FileChoosersHandle, type FileChoosersProps } from './FileChoosers';
export { CanvasBadges, BADGE } from './CanvasBadges';
