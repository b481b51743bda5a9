// The web app's only road to the Cobaltnest service.
export { ApiError, SESSION_EXPIRED_MESSAGE } from './ApiError';
export { DEFAULT_API_ORIGIN, BUILT_IN_HOSTED_WEB_HOSTS, hostedWebHosts } from './hostedWebHosts';
export {
  SERVER_URL_KEY,
  apiBase,
  apiUrl,
  chooseServerOrigin,
  normalizeOrigin,
  resolveApiUrl,
  serverOrigin,
  setServerUrl,
  type OriginContext,
} from './origin';
export { pathSegment } from './pathSegment';
export { apiClient, apiRequest, apiRequestBytes, refreshAccessToken } from './request';
export { setApiSession, type ApiSession } from './session';
export { uploadPresigned, downloadUrl } from './transfers';
export { authApi } from './authApi';
export { mindmapsApi } from './mindmapsApi';
export { attachmentsApi } from './attachmentsApi';
export { publicationApi } from './publicationApi';
export { accountSettingsApi } from './accountSettingsApi';
export { supportMessagesApi } from './supportMessagesApi';
export { feedbackApi } from './feedbackApi';
export type * from './types';
