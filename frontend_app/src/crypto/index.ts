export type { SessionKeys } from './sessionKeys';
