export const VIEWER_TEXTS = {
  zoomIn: 'Zoom in',
  zoomOut: 'Zoom out',
  fit: 'Fit the whole map',
  undoMoves: 'Undo node moves',
  showAllTitle: 'Show the whole map again',
  focusedOn: (label: string) => `Focused on “${label}” · show all`,
  hint: 'Drag to pan · scroll to zoom · drag a node to move it · double-click to focus a branch',
} as const;

export const PUBLIC_TEXTS = {
  loading: 'Loading published map…',
  unavailableHeading: 'Map unavailable',
  notPublished: 'This map is not published, or the link is no longer valid.',
  badFormat: 'This published map is in a format this viewer does not understand.',
  about: 'About Cobaltnest',
  published: 'Published ',
  recently: 'recently',
  readOnly: 'public, read-only',
  copyLink: 'Copy link',
  copyEmbed: 'Copy embed code',
  copyLinkTitle: 'Copy a link to this map',
  copyEmbedTitle: 'Copy an iframe snippet for your own page',
  linkCopied: 'Link copied',
  embedCopied: 'Embed code copied',
  copyBlocked: 'Copying is blocked here — select the address bar instead.',
  toLight: 'Switch to light mode',
  toDark: 'Switch to dark mode',
  files: (n: number) => `Files (${n})`,
  open: 'Open',
  madeWith: 'Made with Cobaltnest',
  report: 'Report this page',
  reportSubject: 'Report a published map',
} as const;

export const fetchErrorMessage = (status: number) => `Failed to load published map: ${status}`;
