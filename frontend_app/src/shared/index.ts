// The rules many folders share and nothing below them owns: which colours
// are painted, how byte sizes read, the latest-value ref. Imports nothing
// from the app.
export { nodeColour, isHexColour } from './colours';
export { wholeByteSize, decimalByteSize } from './byteSizes';
export { useLatest } from './useLatest';
