// The rules many folders share and nothing below them owns: which colours
// are painted. Imports nothing from the app.
export { nodeColour, isHexColour } from './colours';
