// Public face of the colour rules every drawing and store shares.
export { nodeColour, isHexColour } from './colourRules';
