// Names shared by the ".xmind" writer and reader.
export const XMIND_CONTENT_TYPE = 'application/vnd.xmind.workbook';
export const XMIND_JSON_ENTRY = 'content.json';
export const XMIND_XML_ENTRY = 'content.xml';
export const XMIND_MANIFEST_ENTRY = 'META-INF/manifest.xml';
/** A topic's `branch` when it is folded, in both content forms. */
export const XMIND_FOLDED = 'folded';
/** Largest unpacked content entry read; a bigger one is refused before it is inflated. */
export const XMIND_ENTRY_LIMIT = 64 * 1024 * 1024;

export const XMIND_ERRORS = {
  notZip: 'Could not read .xmind file — not a valid ZIP archive',
  badJson: 'Invalid content.json in .xmind file',
  noRoot: 'No root topic found in XMind file',
  badXml: 'Invalid content.xml in .xmind file',
  noXmlRoot: 'No root topic found in XMind XML file',
  noContent: 'Unrecognized .xmind file: no content.json or content.xml found',
  tooLarge: (entry: string) => `Could not read .xmind file — ${entry} is larger than 64 MB unpacked`,
} as const;
