// The recipient's page of an encrypted share: open it with the passphrase,
// look at it, download it and its files, import it into one's own vaults.
import { useEffect, useMemo, useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import { attachmentsApi, downloadUrl, type PublicShare } from '../../api';
import { wholeByteSize, errorText } from '../../shared';
import { PasswordInput, UnlockModal } from '../../account/auth';
import { saveExportFile } from '../../exchange/saving';
import { countNodes, PublicMindMapViewer, viewerDocument } from '../public';
import { useAuthStore, useModeStore } from '../../shell';
import { getVaultBackend } from '../../vault/backends';
import { SHARE_TEXTS } from './messages';
import { decryptShareAttachment, openShareExport, type ShareExportPayload } from './shareCodec';
import { importSharedVault, safeFileName } from './shareRoads';
import './sharing.css';

const when = (t: string | null | undefined, empty: string) => {
  if (!t) return empty;
  const d = new Date(t);
  return Number.isNaN(d.getTime()) ? t : d.toLocaleString();
};

export default function SharedVaultPage() {
  const { shareId = '' } = useParams();
  const navigate = useNavigate();
  const accessToken = useAuthStore((s) => s.accessToken);
  const username = useAuthStore((s) => s.username);
  const sessionKeys = useAuthStore((s) => s.sessionKeys);
  const mode = useModeStore((s) => s.mode);
  const [share, setShare] = useState<PublicShare | null>(null);
  const [fetching, setFetching] = useState(true);
  const [fetchError, setFetchError] = useState<string | null>(null);
  // An address without a share id has nothing to load.
  const loading = Boolean(shareId) && fetching;
  const loadError = shareId ? fetchError : SHARE_TEXTS.missingShareId;
  const [passphrase, setPassphrase] = useState('');
  const [opened, setOpened] = useState<{ payload: ShareExportPayload; shareKey: Uint8Array } | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [downloading, setDownloading] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [unlocking, setUnlocking] = useState(false);

  useEffect(() => {
    if (!shareId) return;
    let live = true;
    attachmentsApi
      .getPublicShare(shareId)
      .then((s) => live && setShare(s))
      .catch((e: unknown) => live && setFetchError(errorText(e, SHARE_TEXTS.loadFailed)))
      .finally(() => live && setFetching(false));
    return () => {
      live = false;
    };
  }, [shareId]);

  const decrypt = async () => {
    if (!share) return;
    if (passphrase.trim() === '') {
      setError(SHARE_TEXTS.enterPassphrase);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const bytes = await downloadUrl(share.download_url);
      setOpened(await openShareExport(bytes, passphrase, share.encryption_meta));
    } catch (e) {
      setOpened(null);
      // A wrong passphrase fails inside the envelope, whose own text says nothing useful.
      const message = e instanceof Error && /limits|understand|salt/.test(e.message) ? e.message : '';
      setError(message || SHARE_TEXTS.decryptFailed);
    } finally {
      setBusy(false);
    }
  };

  const downloadJson = async () => {
    if (!opened || !share) return;
    const { title, tree, exported_at, source_vault_id } = opened.payload;
    const text = JSON.stringify({ title, tree, exported_at, source_vault_id }, null, 2);
    const base = safeFileName(title || share.name || 'shared-vault', 'shared-vault');
    await saveExportFile(new Blob([text], { type: 'application/json' }), `${base}.json`);
  };

  const downloadFile = async (id: string) => {
    if (!opened) return;
    setDownloading(id);
    setError(null);
    try {
      const ticket = await attachmentsApi.getPublicShareAttachmentDownload(shareId, id);
      const plain = await decryptShareAttachment(await downloadUrl(ticket.download_url), opened.shareKey);
      await saveExportFile(
        new Blob([plain as Uint8Array<ArrayBuffer>], { type: ticket.content_type || 'application/octet-stream' }),
        safeFileName(ticket.name),
      );
    } catch (e) {
      setError(errorText(e, SHARE_TEXTS.downloadFailed));
    } finally {
      setDownloading(null);
    }
  };

  const runImport = async () => {
    if (!opened || !share || !sessionKeys) return;
    setStatus(null);
    setError(null);
    setImporting(true);
    try {
      const localMode = mode === 'local';
      const { id, status: line } = await importSharedVault({
        shareId,
        share,
        payload: opened.payload,
        shareKey: opened.shareKey,
        keys: sessionKeys,
        backend: getVaultBackend(mode),
        localMode,
      });
      setStatus(line);
      navigate(`/vaults/${encodeURIComponent(id)}`);
    } catch (e) {
      setError(errorText(e, SHARE_TEXTS.importFailed));
    } finally {
      setImporting(false);
    }
  };

  const next = encodeURIComponent(`/shared/${shareId}`);
  const files = share?.attachments ?? [];
  const nodes = opened ? countNodes(opened.payload.tree.root) : 0;
  // The preview gets the public page's clean-up (picture sizes, depth); the import keeps the tree whole.
  const preview = useMemo(() => (opened ? viewerDocument(opened.payload.tree) : null), [opened]);

  return (
    <main className="cbn-shared" data-testid="shared-vault-page">
      <header className="cbn-shared-header">
        <div className="cbn-shared-eyebrow">Shared vault</div>
        <h1>Open encrypted vault export</h1>
        <p>
          This link contains an encrypted export snapshot. Decryption happens in your browser with the share passphrase.
          Live encrypted multi-user editing and active editor presence are not part of this share flow.
        </p>
        <div className="cbn-shared-created">Created {share ? when(share.created_at, '...') : '...'}</div>
      </header>
      {loading ? <p>Loading encrypted share metadata…</p> : null}
      {!loading && loadError && !share ? (
        <div className="cbn-shared-error" role="alert" data-testid="shared-load-error">
          {loadError}
        </div>
      ) : null}
      {share ? (
        <div className="cbn-shared-columns">
          <section className="cbn-shared-panel">
            <h2>Share details</h2>
            <h3>{share.name}</h3>
            <div className="cbn-shared-tiles">
              <div>
                <span>Scope</span>
                {(share as PublicShare & { scope?: string }).scope ?? 'map'}
              </div>
              <div>
                <span>Attachments</span>
                {files.length}
              </div>
              <div>
                <span>Encrypted size</span>
                {wholeByteSize(share.size_bytes)}
              </div>
              <div>
                <span>Expires</span>
                {when(share.expires_at, 'No expiry')}
              </div>
            </div>
            <label className="cbn-shared-label">
              Share passphrase
              <PasswordInput
                value={passphrase}
                placeholder={share.passphrase_hint ? `Hint: ${share.passphrase_hint}` : 'Enter the share passphrase'}
                onChange={(e) => setPassphrase(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') void decrypt();
                }}
              />
            </label>
            <button
              type="button"
              className="cbn-shared-primary"
              disabled={busy || passphrase.trim() === ''}
              onClick={() => void decrypt()}
            >
              {busy ? 'Decrypting share…' : 'Decrypt shared vault'}
            </button>
            {error ? (
              <div className="cbn-shared-error" role="alert">
                {error}
              </div>
            ) : null}
            {opened ? (
              <div className="cbn-shared-after">
                <button type="button" onClick={() => void downloadJson()}>
                  Download decrypted JSON
                </button>
                {!accessToken ? (
                  <div className="cbn-shared-note">
                    Sign in to import this shared vault into your encrypted cloud workspace.{' '}
                    <Link to={`/login?next=${next}`}>Log in</Link>{' '}
                    <Link to={`/register?next=${next}`}>Create account</Link>
                  </div>
                ) : null}
                {accessToken && username && !sessionKeys ? (
                  <div className="cbn-shared-note">
                    Unlock your session keys before importing this shared vault.{' '}
                    <button type="button" onClick={() => setUnlocking(true)}>
                      Unlock session keys
                    </button>
                  </div>
                ) : null}
                <button
                  type="button"
                  className="cbn-shared-primary"
                  disabled={!sessionKeys || importing}
                  onClick={() => void runImport()}
                >
                  {importing
                    ? 'Importing into your vaults…'
                    : mode === 'local'
                      ? 'Import as local vault'
                      : 'Import into my encrypted vaults'}
                </button>
                {status ? <div className="cbn-shared-status">{status}</div> : null}
              </div>
            ) : null}
          </section>
          <section className="cbn-shared-panel">
            <h2>Decrypted preview</h2>
            {opened ? (
              <>
                <h3>{opened.payload.title}</h3>
                <p className="cbn-shared-muted">
                  Exported {when(opened.payload.exported_at, '')} · {nodes} {nodes === 1 ? 'node' : 'nodes'}
                </p>
                <div className="cbn-shared-viewer">{preview ? <PublicMindMapViewer tree={preview} /> : null}</div>
              </>
            ) : (
              <p className="cbn-shared-muted">
                Decrypt the share to preview the vault title, outline, and any included attachments.
              </p>
            )}
            <h2>Shared attachments</h2>
            {files.length === 0 ? (
              <p className="cbn-shared-muted">This share does not include attachments.</p>
            ) : !opened ? (
              <p className="cbn-shared-muted">Decrypt the share first to download any included attachments.</p>
            ) : (
              <ul className="cbn-shared-files" data-testid="shared-files">
                {files.map((f) => (
                  <li key={f.id}>
                    <span>{f.name}</span>
                    <span className="cbn-shared-muted">
                      {wholeByteSize(f.size_bytes)} · {f.content_type}
                    </span>
                    <button type="button" disabled={downloading === f.id} onClick={() => void downloadFile(f.id)}>
                      {downloading === f.id ? 'Decrypting…' : 'Download decrypted'}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>
      ) : null}
      {unlocking ? <UnlockModal onUnlocked={() => setUnlocking(false)} /> : null}
    </main>
  );
}
