import { useAuthStore } from '../shell';
import { LocalVaultBackend } from './LocalVaultBackend';
import { OfflineVaultBackend } from './OfflineVaultBackend';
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
