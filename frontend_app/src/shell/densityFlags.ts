import { useInterfaceStore, type DensityPreset } from './stores/interfaceStore';

export interface DensityFlags {
  statusBarVisible: boolean;
  toolbarLabels: boolean;
  buttonShortcuts: boolean;
  toolbarMode: 'essentials' | 'full';
}

/** What the editor frame shows: each override wins, else the preset decides. */
export function resolveDensityFlags(
  preset: DensityPreset,
  statusBarOverride: boolean | null,
  toolbarLabelsOverride: boolean | null,
  buttonShortcutsOverride: boolean | null,
): DensityFlags {
  return {
    statusBarVisible: statusBarOverride ?? preset !== 'lean',
    toolbarLabels: toolbarLabelsOverride ?? preset === 'large',
    buttonShortcuts: buttonShortcutsOverride ?? preset === 'large',
    toolbarMode: preset === 'lean' ? 'essentials' : 'full',
  };
}

export function useDensityFlags(): DensityFlags {
  const preset = useInterfaceStore((s) => s.densityPreset);
  const statusBar = useInterfaceStore((s) => s.statusBarOverride);
  const labels = useInterfaceStore((s) => s.toolbarLabelsOverride);
  const shortcuts = useInterfaceStore((s) => s.buttonShortcutsOverride);
  return resolveDensityFlags(preset, statusBar, labels, shortcuts);
}
