// The storage figures above the list, or why they are missing.
import type { StorageSummary } from '../api';
import { decimalByteSize } from '../shared';
import type { VaultStorage } from '../vault/backends';
import { LOBBY_TEXTS, plural } from './messages';

function isServiceSummary(storage: VaultStorage): storage is StorageSummary {
  return 'attachment_count' in storage;
}

export function StorageBox(props: { storage: VaultStorage | null; error: string | null; localMode: boolean }) {
  const { storage, error } = props;
  return (
    <>
      {storage ? (
        <section className="cbn-storage" aria-label={LOBBY_TEXTS.storageHeading}>
          <span className="cbn-storage__label">{LOBBY_TEXTS.storageHeading}</span>
          <span className="cbn-storage__value">
            <strong>{decimalByteSize(storage.total_bytes)}</strong>
            {props.localMode ? LOBBY_TEXTS.storagePhraseLocal : LOBBY_TEXTS.storagePhraseServer}
          </span>
          <span className="cbn-storage__facts">
            {plural(storage.vaults.length, 'vault')}
            {isServiceSummary(storage) && storage.attachment_count > 0
              ? ` · ${plural(storage.attachment_count, 'attached file')} using ${decimalByteSize(storage.attachment_bytes)}`
              : ''}
          </span>
        </section>
      ) : null}
      {error !== null ? (
        <div className="cbn-alert cbn-alert--warning" role="status">
          {LOBBY_TEXTS.storageUnavailable}
          {error}
        </div>
      ) : null}
    </>
  );
}
