export type { DesktopBridge } from './bridgeTypes';
export { CommandError } from './commandError';
export {
  DESKTOP_UNAVAILABLE,
  invokeCommand,
  invokeRawCommand,
  invokeJsonTextCommand,
  invokeByteListCommand,
} from './invokeCommand';
export { jsonWithByteArray, byteListFromJson, bytesToNumbers, numbersToBytes } from './byteList';
export type {
  Argon2Params,
  LocalProfile,
  LocalStorageDirInfo,
  LocalStorageSummary,
  LocalVaultMeta,
  LocalVaultStorageInfo,
  RotatedVaultEntry,
  SsoOutcome,
  SsoPrepared,
} from './records';
export * from './localVaultStore';
export { ssoPrepare, ssoWait, ssoCancel } from './ssoBridge';
export { saveExportFileCommand } from './saveExportFileCommand';
