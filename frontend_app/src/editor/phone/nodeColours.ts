// The nine colours of the phone's colour row, the default (no colour) first.
export const NODE_COLOURS: readonly (string | null)[] = [
  null,
  '#3b82f6',
  '#10b981',
  '#f59e0b',
  '#ef4444',
  '#8b5cf6',
  '#ec4899',
  '#06b6d4',
  '#f97316',
];
