export type { DesktopBridge } from './bridgeTypes';
export { isDesktopShell } from './isDesktopShell';
export {
  CommandError,
  DESKTOP_UNAVAILABLE,
  invokeCommand,
  invokeRawCommand,
  invokeByteListCommand,
  bytesToNumbers,
  numbersToBytes,
} from './invokeCommand';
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
