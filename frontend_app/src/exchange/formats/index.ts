// Map files in and out: the export and import tables, the lossless ".cbnvault"
// file, the Markdown outline, the FreeMind, Freeplane, WiseMapping and XMind
// files and the naming of exported files. Pure: no React. The XMind code is
// reached only through the tables, which load it on first use.
export { exportFileName, type ExportNameInput } from './exportFileName';
export { exportFormats, type ExportFormat } from './exportFormats';
export { importFormats, importFormatFor, importTitle, IMPORTED_VAULT_TITLE, type ImportFormat } from './importFormats';
export { LOSSLESS_ERRORS, LOSSLESS_FORMAT, LOSSLESS_VERSION, readLosslessMap, writeLosslessMap } from './losslessMap';
export { writeMarkdownOutline, type OutlineOptions } from './markdownWriter';
export { readMarkdownOutline, IMPORTED_CONTENT } from './markdownReader';
export { normalizeImportedTree } from './normalizeImportedTree';
export { importNode, newImportNodeId } from './importNode';
export { writeFreeMind } from './freeMindWriter';
export { writeFreeplane } from './freeplaneWriter';
export { writeWiseMapping } from './wiseMappingWriter';
export { readMindMapXml, MM_ERRORS, ENCRYPTED_BRANCH_NOTE } from './mindMapXmlReader';
export { readWiseMapping, WISEMAPPING_ERRORS } from './wiseMappingReader';
export { XMIND_CONTENT_TYPE, XMIND_ERRORS } from './xmindFormat';
