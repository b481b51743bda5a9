// New vaults: the two creation panels (a map, a board) and the import of a
// map file, each opening what it made.
import { useCallback, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import type { SessionKeys } from '../crypto';
import { importTitle } from '../exchange/formats';
import { errorText, useLatest } from '../shared';
import type { VaultBackend } from '../vault/backends';
import { formatSpec, type ImportFormat } from './importFormats';
import type { LobbyServices } from './lobbyServices';
import { LOBBY_TEXTS } from './messages';
import { createBoardVault, createMapVault, importMapVault, type NewVaultDeps } from './newVaults';

export interface CreateState {
  open: boolean;
  name: string;
  busy: boolean;
  error: string | null;
}

const CLOSED: CreateState = { open: false, name: '', busy: false, error: null };

export interface CreatePanelControl {
  state: CreateState;
  open: () => void;
  setName: (name: string) => void;
  create: () => void;
  cancel: () => void;
}

export interface VaultImport {
  /** The format of the import under way. */
  importing: ImportFormat | null;
  /** One import at a time, so one failure shown: a new import clears the last one's. */
  error: { label: string; message: string } | null;
  /** Where each format's hidden file input registers itself. */
  inputRef: (format: ImportFormat) => (input: HTMLInputElement | null) => void;
  /** Opens the file picker of a format. */
  pick: (format: ImportFormat) => void;
  read: (format: ImportFormat, file: File) => void;
}

export interface VaultCreationInput {
  keys: SessionKeys | null;
  backend: VaultBackend;
  localMode: boolean;
  services: LobbyServices;
}

function usePanel(
  make: (deps: NewVaultDeps, name: string) => Promise<string>,
  pathOf: (id: string) => string,
  depsNow: () => NewVaultDeps | null,
): CreatePanelControl {
  const navigate = useNavigate();
  const [state, setState] = useState<CreateState>(CLOSED);
  const latest = useLatest(state);
  const create = useCallback(() => {
    const deps = depsNow();
    const { name, busy } = latest.current;
    if (!deps || name.trim() === '' || busy) return;
    setState((p) => ({ ...p, busy: true, error: null }));
    make(deps, name).then(
      (id) => {
        setState(CLOSED);
        navigate(pathOf(id));
      },
      (error: unknown) => setState((p) => ({ ...p, busy: false, error: errorText(error, LOBBY_TEXTS.createFailed) })),
    );
  }, [depsNow, latest, make, navigate, pathOf]);
  return {
    state,
    open: useCallback(() => setState((p) => ({ ...p, open: true })), []),
    setName: useCallback((name: string) => setState((p) => ({ ...p, name })), []),
    create,
    cancel: useCallback(() => setState((p) => ({ ...p, open: false, error: null })), []),
  };
}

const mapPath = (id: string) => `/vaults/${encodeURIComponent(id)}`;
const boardPath = (id: string) => `/boards/${encodeURIComponent(id)}`;

export function useVaultCreation({ keys, backend, localMode, services }: VaultCreationInput) {
  const navigate = useNavigate();
  // Without keys nothing can be sealed, so nothing starts.
  const depsNow = useCallback((): NewVaultDeps | null => {
    if (!keys) return null;
    return {
      backend,
      keys,
      localMode,
      setLocalLabels: (id, labels) => services.meta.setVaultLabels(id, labels),
      saveLocalPreview: (id, updatedAt, document) => services.saveLocalPreview(id, updatedAt, document),
    };
  }, [backend, keys, localMode, services]);

  const mapPanel = usePanel(createMapVault, mapPath, depsNow);
  const boardPanel = usePanel(createBoardVault, boardPath, depsNow);

  const [importing, setImporting] = useState<ImportFormat | null>(null);
  const [importError, setImportError] = useState<VaultImport['error']>(null);
  const inputs = useRef<Partial<Record<ImportFormat, HTMLInputElement | null>>>({});
  const inputRef = useCallback(
    (format: ImportFormat) => (input: HTMLInputElement | null) => {
      inputs.current[format] = input;
    },
    [],
  );
  const pick = useCallback((format: ImportFormat) => inputs.current[format]?.click(), []);
  const read = useCallback(
    (format: ImportFormat, file: File) => {
      const deps = depsNow();
      if (!deps) return;
      setImporting(format);
      setImportError(null);
      const spec = formatSpec(format);
      void (async () => {
        try {
          if (!spec) throw new Error(LOBBY_TEXTS.importFailed);
          const title = importTitle(file.name, spec);
          const root = await spec.read(file, title);
          navigate(mapPath(await importMapVault(deps, title, root)));
        } catch (error) {
          setImportError({
            label: spec?.errorLabel ?? LOBBY_TEXTS.importFailed,
            message: errorText(error, LOBBY_TEXTS.importFailed),
          });
        } finally {
          setImporting(null);
          // The same file can be picked again straight away.
          const input = inputs.current[format];
          if (input) input.value = '';
        }
      })();
    },
    [depsNow, navigate],
  );
  const vaultImport: VaultImport = { importing, error: importError, inputRef, pick, read };
  return { mapPanel, boardPanel, vaultImport };
}
