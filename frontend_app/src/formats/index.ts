// Map files in and out: the export and import tables, the lossless ".cbnvault"
// file, the Markdown outline and the naming of exported files. Pure: no React.
export { exportFileName, type ExportNameInput } from './exportFileName';
export { exportFormats, type ExportFormat } from './exportFormats';
export { importFormats, importFormatFor, importTitle, IMPORTED_VAULT_TITLE, type ImportFormat } from './importFormats';
export { LOSSLESS_ERRORS, LOSSLESS_FORMAT, LOSSLESS_VERSION, readLosslessMap, writeLosslessMap } from './losslessMap';
export { writeMarkdownOutline, type OutlineOptions } from './markdownWriter';
export { readMarkdownOutline, IMPORTED_CONTENT } from './markdownReader';
export { normalizeImportedTree } from './normalizeImportedTree';
export { importNode, newImportNodeId } from './importNode';
