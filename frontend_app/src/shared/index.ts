// The rules many folders share and nothing below them owns: which colours
// are painted, how byte sizes and failures read, the picture decoder, the
// latest-value ref, copying a text, and a publication's public addresses
// (the public page and the owner's Publish tab both hand them out). Imports
// nothing from the app.
export { nodeColour, isHexColour } from './colours';
export { wholeByteSize, decimalByteSize } from './byteSizes';
export { useLatest } from './useLatest';
export { useResetWhen } from './useResetWhen';
export { errorText } from './errorText';
export { decodePicture, type DecodedPicture } from './decodePicture';
export { copyText } from './copyText';
export { embedAddress, embedSnippet, pageAddress } from './embedSnippet';
