import { errorText } from '../shared';
import { useEffect, useState } from 'react';
import { FolderOpen } from 'lucide-react';
import {
  getLocalStorageDir,
  isWslEnvironment,
  pickLocalStorageDir,
  resetLocalStorageDir,
  setLocalStorageDir,
  type LocalStorageDirInfo,
} from '../desktop';
import { LOBBY_TEXTS } from './messages';

const failureText = (error: unknown) => errorText(error, String(error));

/** Where the local store keeps this profile's vaults; a change reloads the list. */
export function LocalFolderPanel({ onChanged }: { onChanged: () => void }) {
  const [info, setInfo] = useState<LocalStorageDirInfo | null>(null);
  const [path, setPath] = useState('');
  const [wsl, setWsl] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    getLocalStorageDir().then(setInfo, (e: unknown) => setError(failureText(e)));
    isWslEnvironment().then(setWsl, () => setWsl(false));
  }, []);

  const apply = async (run: () => Promise<LocalStorageDirInfo>) => {
    setBusy(true);
    setError(null);
    try {
      setInfo(await run());
      onChanged();
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };

  const browse = async () => {
    try {
      const picked = await pickLocalStorageDir();
      if (picked) setPath(picked);
    } catch (e) {
      setError(failureText(e));
    }
  };

  return (
    <section className="cbn-panel">
      <h2 className="cbn-panel__title">{LOBBY_TEXTS.localFolder}</h2>
      {info ? (
        <p className="cbn-muted">
          {LOBBY_TEXTS.activeFolder}
          <code>{info.path}</code>
          {info.is_override ? LOBBY_TEXTS.custom : LOBBY_TEXTS.default}
        </p>
      ) : null}
      <div className="cbn-create-panel__row">
        <input
          className="cbn-input"
          placeholder={LOBBY_TEXTS.folderPlaceholder}
          value={path}
          onChange={(e) => setPath(e.target.value)}
        />
        <button type="button" className="cbn-btn cbn-btn--ghost" disabled={wsl || busy} onClick={browse}>
          <FolderOpen size={16} /> {LOBBY_TEXTS.browse}
        </button>
        <button
          type="button"
          className="cbn-btn cbn-btn--primary"
          disabled={busy || path.trim() === ''}
          onClick={() => apply(() => setLocalStorageDir(path.trim()))}
        >
          {LOBBY_TEXTS.setFolder}
        </button>
        <button
          type="button"
          className="cbn-btn cbn-btn--ghost"
          disabled={busy}
          onClick={() => apply(resetLocalStorageDir)}
        >
          {LOBBY_TEXTS.resetFolder}
        </button>
      </div>
      {error ? <p className="cbn-alert cbn-alert--danger">{error}</p> : null}
    </section>
  );
}
