// Public face of the link policy: which addresses may be kept, drawn and
// opened. Imports nothing of the app, so every folder may use it.
export {
  BLOCKED_LINK_SCHEMES,
  DESKTOP_APP_SCHEME,
  isAllowedNoteUri,
  isBlockedLink,
  linkScheme,
  normalizeWebLink,
} from './linkPolicy';
export {
  ATTACHMENT_SCHEME,
  attachmentIdOf,
  externalLinkTarget,
  handleRenderedLinkClick,
  openExternalLink,
  type RenderedLinkClick,
  type WindowOpener,
} from './openExternalLink';
