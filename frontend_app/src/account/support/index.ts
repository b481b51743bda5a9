// Public face of the support inbox: the lobby header's bell and its panel.
export { SupportInbox } from './SupportInbox';
export { SUPPORT_TEXTS } from './messages';
