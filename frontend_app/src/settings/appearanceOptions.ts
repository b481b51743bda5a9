import type { AutosaveMode } from '../shell';

export const ACCENT_PRESETS = [
  '#6366f1',
  '#8b5cf6',
  '#ec4899',
  '#ef4444',
  '#f97316',
  '#eab308',
  '#22c55e',
  '#14b8a6',
  '#06b6d4',
  '#3b82f6',
] as const;

export const CANVAS_PRESETS = [
  '#0f172a',
  '#111827',
  '#1c1917',
  '#172554',
  '#134e4a',
  '#f1f5f9',
  '#ffffff',
  '#fefce8',
  '#f5f3ff',
  '#ecfdf5',
] as const;

export const AUTOSAVE_OPTIONS: readonly { value: AutosaveMode; label: string }[] = [
  { value: 'change', label: 'After each change' },
  { value: '30s', label: 'Every 30 seconds' },
  { value: '5m', label: 'Every 5 minutes' },
  { value: 'never', label: 'Never' },
];

export const DATE_FORMATS = [
  { value: 'iso', label: 'ISO (2026-04-18)' },
  { value: 'eu', label: 'EU (18/04/2026)' },
  { value: 'us', label: 'US (04/18/2026)' },
] as const;
export const MAP_LAYOUTS = ['mindmap', 'tree', 'outline', 'kanban'] as const;
export const MAP_THEMES = ['system', 'light', 'dark', 'focus'] as const;
export const SETTINGS_EXPORT_FORMATS = ['duskfold', 'json', 'markdown', 'png'] as const;

/** The synced-default keys this tab sends, in the order the service gets them. */
export const SYNCED_DEFAULT_KEYS = [
  'locale',
  'timezone',
  'date_format',
  'accessibility_reduce_motion',
  'sync_appearance_across_devices',
  'default_share_expiry_days',
  'default_include_attachments_on_share',
  'default_map_layout',
  'default_map_theme',
  'default_export_format',
  'default_node_style_preset',
] as const;

export const DENSITY_PRESETS = [
  {
    value: 'lean',
    title: 'Lean',
    blurb:
      'Smaller buttons. Only the essentials stay on the toolbar; the rest live in a "More actions" menu. Status bar hidden by default.',
  },
  { value: 'standard', title: 'Standard', blurb: 'Today’s toolbar — every action visible, default sizing.' },
  {
    value: 'large',
    title: 'Large',
    blurb: 'Bigger buttons with labels under the essentials. Colour and icon trays turn on by default.',
  },
] as const;

export const TRAY_EDGES = ['top', 'bottom', 'left', 'right'] as const;

export const KEYBOARD_SCHEMES = [
  {
    value: 'freemind',
    title: 'FreeMind',
    blurb: 'F-key driven — Tab/Enter to add, F2 rename, F9/F10 undo/redo. The classic mind-map layout.',
  },
  {
    value: 'mac',
    title: 'Mac',
    blurb: 'No function keys. ⌘Return rename, ⌘Z/⇧⌘Z undo/redo, B for colour, H for root.',
  },
] as const;
