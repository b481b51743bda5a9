import { describe, expect, it } from 'vitest';
import type { SyncStatus } from '../../vault/backends';
import { isAllSynced, syncBannerCase, unsentChangeText } from './syncBanner';

const status = (fields: Partial<SyncStatus>): SyncStatus => ({
  state: 'idle',
  pendingCount: 0,
  lastSyncedAt: null,
  ...fields,
});

describe('syncBannerCase', () => {
  it.each([
    ['offline, nothing queued', false, {}, 'mm-offline-banner--offline', 'Offline', null],
    [
      'offline, two queued',
      false,
      { pendingCount: 2 },
      'mm-offline-banner--offline',
      'Offline — 2 unsaved changes',
      'Changes are saved locally and will sync when you reconnect.',
    ],
    [
      'offline, one queued',
      false,
      { pendingCount: 1, state: 'error' },
      'mm-offline-banner--offline',
      'Offline — 1 unsaved change',
      expect.any(String),
    ],
    ['syncing, nothing counted', true, { state: 'syncing' }, 'mm-offline-banner--info', 'Syncing…', undefined],
    [
      'syncing one',
      true,
      { state: 'syncing', pendingCount: 1 },
      'mm-offline-banner--info',
      'Syncing 1 change…',
      undefined,
    ],
    [
      'syncing three',
      true,
      { state: 'syncing', pendingCount: 3 },
      'mm-offline-banner--info',
      'Syncing 3 changes…',
      undefined,
    ],
    [
      'conflict',
      true,
      { state: 'conflict', pendingCount: 2, conflictVaultId: 'v1' },
      'mm-offline-banner--conflict',
      'Server has newer changes. Which version do you want to keep?',
      undefined,
    ],
    [
      'error',
      true,
      { state: 'error', pendingCount: 1 },
      'mm-offline-banner--error',
      'Sync failed — some changes could not be uploaded.',
      undefined,
    ],
    ['idle with one queued', true, { pendingCount: 1 }, 'mm-offline-banner--info', '1 change uploading…', undefined],
    ['idle with two queued', true, { pendingCount: 2 }, 'mm-offline-banner--info', '2 changes uploading…', undefined],
  ] as const)('%s', (_name, online, fields, modifier, text, secondLine) => {
    const banner = syncBannerCase(status(fields as Partial<SyncStatus>), online);
    expect(banner).toMatchObject({ modifier, text });
    if (secondLine !== undefined) expect(banner).toMatchObject({ secondLine });
  });

  it('shows nothing when idle and empty, or in conflict without a vault', () => {
    expect(syncBannerCase(status({ lastSyncedAt: 5 }), true)).toBeNull();
    expect(syncBannerCase(status({ state: 'conflict', pendingCount: 1 }), true)).toBeNull();
  });

  it('counts a finished sync only once something was synced', () => {
    expect(isAllSynced(status({ lastSyncedAt: 5 }))).toBe(true);
    expect(isAllSynced(status({}))).toBe(false);
    expect(isAllSynced(status({ lastSyncedAt: 5, pendingCount: 1 }))).toBe(false);
  });
});

describe('unsentChangeText', () => {
  const when = (ms: number) => `T${ms}`;
  it.each([
    [
      'content only, one try, no answer',
      { ops: ['updateVault', 'uploadBlob'], attempts: 1, lastError: null },
      "Vault v1: the map's content and its key, saved on this device T5, could not be sent after 1 attempt. Discarding",
    ],
    [
      'settings only',
      { ops: ['updateMeta'], attempts: 2, lastError: 'Forbidden' },
      'Vault v1: its settings, saved on this device T5, could not be sent after 2 attempts. Last answer: Forbidden. Discarding',
    ],
    [
      'both',
      { ops: ['updateMeta', 'uploadBlob'], attempts: 4, lastError: 'Not found' },
      "Vault v1: the map's content and its key and its settings, saved on this device T5, could not be sent after 4 attempts. Last answer: Not found. Discarding",
    ],
    [
      'sealed under the previous password',
      { ops: ['updateMeta'], attempts: 1, lastError: 'held', held: true },
      'Vault v1: its settings, saved on this device T5. They were sealed under your previous password, so the service would keep a title no key opens. Open the vault and save it again to keep them. Discarding',
    ],
  ] as const)('%s', (_name, fields, start) => {
    const text = unsentChangeText({ vaultId: 'v1', queuedAt: 5, held: false, ...fields, ops: [...fields.ops] }, when);
    expect(text.startsWith(start)).toBe(true);
  });
});
