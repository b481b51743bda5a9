import type { DensityFlags, DensityPreset } from '../../shell';

/** The attributes of the editor's outer element that the stylesheet keys its density rules on. */
export function frameAttributes(preset: DensityPreset, flags: DensityFlags) {
  return {
    'data-density': preset,
    'data-toolbar-labels': String(flags.toolbarLabels),
    'data-shortcuts': String(flags.buttonShortcuts),
  } as const;
}
