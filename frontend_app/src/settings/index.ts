export { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';
export type { SettingsTabId } from './settingsRules';
export { ToggleSwitch } from './ToggleSwitch';
