import { isInstalledApp, useAuthStore } from '../../shell';
import { LocalVaultBackend } from './LocalVaultBackend';
import { OfflineVaultBackend } from './OfflineVaultBackend';
import { queueRekey } from './queueKeys';
import { ServerVaultBackend } from './ServerVaultBackend';
import type { VaultBackend } from './VaultBackend';

let local: LocalVaultBackend | null = null;
let server: ServerVaultBackend | null = null;
let offline: OfflineVaultBackend | null = null;

/** The local store's backend for "local", the service's for anything else (null included). */
export function getVaultBackend(mode: string | null = 'server'): VaultBackend {
  if (mode === 'local') return (local ??= new LocalVaultBackend());
  return (server ??= new ServerVaultBackend());
}

export function getOfflineVaultBackend(): OfflineVaultBackend {
  if (!offline) {
    const made = new OfflineVaultBackend(new ServerVaultBackend());
    // Another account signing in on this page sees its own queue, not the previous one's.
    useAuthStore.subscribe((state, previous) => {
      if (state.username !== previous.username) void made.publishCount();
    });
    offline = made;
  }
  return offline;
}

/**
 * After a password change on this device: the changes the installed app
 * keeps are sealed again under the new key while the old one is at hand,
 * then sent. Elsewhere there is no such queue.
 */
export async function rekeyOfflineQueue(oldMasterKey: Uint8Array, newMasterKey: Uint8Array): Promise<void> {
  if (!isInstalledApp()) return;
  await getOfflineVaultBackend().rekeyQueue(await queueRekey(oldMasterKey, newMasterKey));
}
