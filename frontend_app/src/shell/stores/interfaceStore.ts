import { readLocalItem } from '../browserStorage';
import { INTERFACE_STORE_KEY, THEME_STORE_KEY } from '../storageKeys';
import { createPersistedStore } from './persistedStore';

export { INTERFACE_STORE_KEY };

/** Whole-interface zoom steps, shown as 100 % to 200 %. */
export const INTERFACE_SCALES = [1, 1.25, 1.5, 1.75, 2] as const;
export type InterfaceScale = (typeof INTERFACE_SCALES)[number];

export type KeyboardLayout = 'freemind' | 'mac';
export type DensityPreset = 'lean' | 'standard' | 'large';
export type TrayPosition = 'top' | 'bottom' | 'left' | 'right';

export interface PanelPosition {
  x: number;
  y: number;
}

export interface InterfaceState {
  keyboardLayout: KeyboardLayout | null;
  densityPreset: DensityPreset;
  statusBarOverride: boolean | null;
  toolbarLabelsOverride: boolean | null;
  buttonShortcutsOverride: boolean | null;
  colourTrayEnabled: boolean;
  colourTrayPosition: TrayPosition;
  iconTrayEnabled: boolean;
  iconTrayPosition: TrayPosition;
  colourFavourites: string[];
  iconFavourites: string[];
  shortcutsPinned: boolean;
  shortcutsPos: PanelPosition | null;
  labelsPinned: boolean;
  labelsPos: PanelPosition | null;
  interfaceScale: InterfaceScale;
  setKeyboardLayout: (layout: KeyboardLayout | null) => void;
  setDensityPreset: (preset: DensityPreset) => void;
  setStatusBarOverride: (value: boolean | null) => void;
  setToolbarLabelsOverride: (value: boolean | null) => void;
  setButtonShortcutsOverride: (value: boolean | null) => void;
  setColourTray: (enabled: boolean, position?: TrayPosition) => void;
  setIconTray: (enabled: boolean, position?: TrayPosition) => void;
  toggleColourFavourite: (colour: string) => void;
  toggleIconFavourite: (icon: string) => void;
  setShortcutsPinned: (pinned: boolean) => void;
  setShortcutsPos: (pos: PanelPosition | null) => void;
  setLabelsPinned: (pinned: boolean) => void;
  setLabelsPos: (pos: PanelPosition | null) => void;
  setInterfaceScale: (scale: InterfaceScale) => void;
}

function toggled(list: string[], value: string): string[] {
  return list.includes(value) ? list.filter((item) => item !== value) : [...list, value];
}

/**
 * Earlier versions kept a "labelled" toolbar style in the theme store; it
 * becomes the toolbar-labels override unless one is already stored.
 */
export function migrateToolbarStyle(state: InterfaceState): Partial<InterfaceState> | void {
  if (state.toolbarLabelsOverride !== null) return;
  try {
    const raw = readLocalItem(THEME_STORE_KEY);
    if (raw === null) return;
    const parsed = JSON.parse(raw) as { state?: { toolbarStyle?: unknown } } | null;
    if (parsed?.state?.toolbarStyle === 'labelled') return { toolbarLabelsOverride: true };
  } catch {
    // an unreadable theme value simply has nothing to migrate
  }
}

export function createInterfaceStore() {
  return createPersistedStore<InterfaceState>(
    { key: INTERFACE_STORE_KEY, afterHydrate: migrateToolbarStyle },
    (set, get) => ({
      keyboardLayout: null,
      densityPreset: 'standard',
      statusBarOverride: null,
      toolbarLabelsOverride: null,
      buttonShortcutsOverride: null,
      colourTrayEnabled: false,
      colourTrayPosition: 'right',
      iconTrayEnabled: false,
      iconTrayPosition: 'left',
      colourFavourites: [],
      iconFavourites: [],
      shortcutsPinned: false,
      shortcutsPos: null,
      labelsPinned: false,
      labelsPos: null,
      interfaceScale: 1,
      setKeyboardLayout: (keyboardLayout) => set({ keyboardLayout }),
      // With both trays off a preset also chooses the trays; once the user
      // has a tray on, a preset leaves the trays alone. Leaving "large" with
      // the trays just as it set them takes them away again: they came with it.
      setDensityPreset: (densityPreset) => {
        const current = get();
        const { colourTrayEnabled, iconTrayEnabled } = current;
        const asLargeSetThem =
          current.densityPreset === 'large' &&
          colourTrayEnabled &&
          iconTrayEnabled &&
          current.colourTrayPosition === 'right' &&
          current.iconTrayPosition === 'left';
        if (densityPreset !== 'large' && asLargeSetThem) {
          set({ densityPreset, colourTrayEnabled: false, iconTrayEnabled: false });
        } else if (colourTrayEnabled || iconTrayEnabled) {
          set({ densityPreset });
        } else if (densityPreset === 'large') {
          set({
            densityPreset,
            colourTrayEnabled: true,
            colourTrayPosition: 'right',
            iconTrayEnabled: true,
            iconTrayPosition: 'left',
          });
        } else {
          set({ densityPreset, colourTrayEnabled: false, iconTrayEnabled: false });
        }
      },
      setStatusBarOverride: (statusBarOverride) => set({ statusBarOverride }),
      setToolbarLabelsOverride: (toolbarLabelsOverride) => set({ toolbarLabelsOverride }),
      setButtonShortcutsOverride: (buttonShortcutsOverride) => set({ buttonShortcutsOverride }),
      setColourTray: (enabled, position) =>
        set({ colourTrayEnabled: enabled, colourTrayPosition: position ?? get().colourTrayPosition }),
      setIconTray: (enabled, position) =>
        set({ iconTrayEnabled: enabled, iconTrayPosition: position ?? get().iconTrayPosition }),
      toggleColourFavourite: (colour) => set({ colourFavourites: toggled(get().colourFavourites, colour) }),
      toggleIconFavourite: (icon) => set({ iconFavourites: toggled(get().iconFavourites, icon) }),
      setShortcutsPinned: (shortcutsPinned) => set({ shortcutsPinned }),
      setShortcutsPos: (shortcutsPos) => set({ shortcutsPos }),
      setLabelsPinned: (labelsPinned) => set({ labelsPinned }),
      setLabelsPos: (labelsPos) => set({ labelsPos }),
      setInterfaceScale: (interfaceScale) => set({ interfaceScale }),
    }),
  );
}

export const useInterfaceStore = createInterfaceStore();
