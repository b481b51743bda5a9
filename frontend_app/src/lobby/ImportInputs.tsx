// One hidden file picker per import format; the Import menu opens them.
import { IMPORT_FORMATS, type ImportFormat } from './importFormats';
import type { VaultImport } from './useVaultCreation';

export function ImportInputs({ vaultImport }: { vaultImport: VaultImport }) {
  return (
    <>
      {IMPORT_FORMATS.map((f) => (
        <input
          key={f.id}
          ref={vaultImport.inputRef(f.id as ImportFormat)}
          type="file"
          hidden
          accept={f.accept}
          data-import-format={f.id}
          onChange={(e) => {
            const file = e.target.files?.[0];
            if (file) vaultImport.read(f.id as ImportFormat, file);
          }}
        />
      ))}
      {vaultImport.error ? (
        <div className="cbn-alert cbn-alert--danger" role="alert">
          {vaultImport.error.label}: {vaultImport.error.message}
        </div>
      ) : null}
    </>
  );
}
