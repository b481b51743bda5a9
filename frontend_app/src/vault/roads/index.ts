// The sealed roads every vault page shares: creating (rolled back when the
// content never arrives), opening (record, title, key
// material, content, with the current version's own key material as the
// fallback), sealing a save under a fresh document key, storing it, when
// to save (the one scheduler of maps and boards), whether a save would
// store what the vault already holds, and the version label.
// The content's own format comes in from the caller.
export {
  hasEnvelope,
  type Envelope,
  type OpenContent,
  type RoadDeps,
  type SealContent,
  type VersionClient,
} from './roadDeps';
export {
  openSealedVault,
  openVersionContent,
  openWithEnvelope,
  type OpenSealedOptions,
  type SealedVaultOpening,
} from './openSealedVault';
export { createSealedVault, newSealedRecord, type CreateRoadDeps } from './createSealedVault';
export {
  saveSealedVault,
  sealVaultContent,
  storeSealedVault,
  type SealedSave,
  type StoredSave,
} from './sealVaultContent';
export * from './versionLabel';
export { sameContent } from './sameContent';
export { SaveScheduler, INTERVAL_MS, RETRY_CAP_MS, type SaveSchedulerOptions, type Timers } from './SaveScheduler';
