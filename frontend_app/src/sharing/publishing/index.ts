// Publishing a map and the account brand.
export { PublishTab, type PublishTabProps } from './PublishTab';
export { BrandTab } from './BrandTab';
export { publishMap, type PublishDeps, type PublishForm, type BrandingMode } from './publishMap';
export { servicePublishDeps } from './serviceDeps';
export { prepareBrandLogo, logoSize, type PreparedLogo } from './prepareBrandLogo';
export {
  buildPublicationPayload,
  publicTree,
  publicationTitle,
  publishableFiles,
  PUBLICATION_MEDIA_TYPE,
  PUBLICATION_FORMAT,
  type PublicationPayload,
  type PublishedAttachmentRef,
} from './publicationPayload';
