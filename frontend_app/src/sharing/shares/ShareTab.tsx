// The "Share exports" tab of the vault dialog: create a passphrase-protected
// share, list the vault's shares, copy, open and revoke them.
import { useState } from 'react';
import { attachmentsApi, type AttachmentRecord, type ShareRecord } from '../../api';
import { copyText, errorText, wholeByteSize } from '../../shared';
import { generateSharePassphrase, SHARE_PASSPHRASE_MIN_LENGTH } from '../../crypto';
import type { MapDocument } from '../../map';
import { ConfirmDialog } from '../../ui';
import { SHARE_TEXTS } from './messages';
import { createEncryptedShare, DEFAULT_SHARE_FORM, shareFormProblem, type ShareForm } from './shareRoads';
import './sharing.css';

export interface ShareTabProps {
  vaultId: string;
  document: MapDocument | null;
  titleField: string;
  savedTitle: string | null;
  attachments: readonly AttachmentRecord[];
  shares: readonly ShareRecord[];
  masterKey: Uint8Array | null;
  localMode?: boolean;
  loading?: boolean;
  /** The form lives as long as the editor page; the editor may hold it. */
  form?: ShareForm;
  onFormChange?: (form: ShareForm) => void;
  onReload: () => Promise<void> | void;
  onStatus: (message: string, ms: number) => void;
}

export function ShareTab(props: ShareTabProps) {
  const [ownForm, setOwnForm] = useState<ShareForm>(DEFAULT_SHARE_FORM);
  const form = props.form ?? ownForm;
  const setForm = (patch: Partial<ShareForm>) => {
    const next = { ...form, ...patch };
    if (props.onFormChange) props.onFormChange(next);
    else setOwnForm(next);
  };
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [revoking, setRevoking] = useState<ShareRecord | null>(null);

  const create = async () => {
    if (!props.vaultId || !props.masterKey || props.localMode || !props.document) return;
    const problem = shareFormProblem(form);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await createEncryptedShare({
        vaultId: props.vaultId,
        document: props.document,
        titleField: props.titleField,
        savedTitle: props.savedTitle,
        attachments: props.attachments,
        form,
        masterKey: props.masterKey,
      });
      await props.onReload();
      props.onStatus(SHARE_TEXTS.created, 3000);
    } catch (e) {
      setError(errorText(e, SHARE_TEXTS.createFailed));
    } finally {
      setBusy(false);
    }
  };

  const revoke = async (share: ShareRecord) => {
    setRevoking(null);
    try {
      await attachmentsApi.revokeShare(props.vaultId, share.id);
      await props.onReload();
    } catch (e) {
      setError(errorText(e, SHARE_TEXTS.revokeFailed));
    }
  };

  const copyLink = async (share: ShareRecord) =>
    props.onStatus((await copyText(share.share_url)) ? SHARE_TEXTS.linkCopied : SHARE_TEXTS.clipboardFailed, 3000);

  const typed = form.passphrase.length > 0;
  return (
    <div className="cbn-share-tab" data-testid="share-tab">
      <section>
        <div className="cbn-share-row">
          <div>
            <h3>New share export</h3>
            <p className="cbn-share-muted">Create a password-protected, encrypted snapshot of this vault.</p>
          </div>
          <label>
            <input
              type="checkbox"
              checked={form.includeAttachments}
              onChange={(e) => setForm({ includeAttachments: e.target.checked })}
            />{' '}
            Include files
          </label>
        </div>
        <label className="cbn-share-field">
          Export file name
          <input
            value={form.name}
            placeholder="Project export.cbnshare"
            onChange={(e) => setForm({ name: e.target.value })}
          />
        </label>
        <div className="cbn-share-block">
          <div className="cbn-share-row">
            <strong>Passphrase</strong>
            <button type="button" onClick={() => setShown(!shown)}>
              {shown ? 'Hide' : 'Show'}
            </button>
          </div>
          <label className="cbn-share-field">
            Passphrase
            <span className="cbn-share-row">
              <input
                type={shown ? 'text' : 'password'}
                value={form.passphrase}
                placeholder={`At least ${SHARE_PASSPHRASE_MIN_LENGTH} characters`}
                onChange={(e) => setForm({ passphrase: e.target.value })}
              />
              <button
                type="button"
                onClick={() => {
                  const p = generateSharePassphrase();
                  setForm({ passphrase: p, passphraseConfirm: p });
                  setShown(true);
                }}
              >
                Generate
              </button>
            </span>
          </label>
          <label className="cbn-share-field">
            Confirm passphrase
            <input
              type={shown ? 'text' : 'password'}
              value={form.passphraseConfirm}
              placeholder="Repeat passphrase"
              onChange={(e) => setForm({ passphraseConfirm: e.target.value })}
            />
          </label>
          <label className="cbn-share-field">
            Passphrase hint (optional)
            <input
              value={form.passphraseHint}
              maxLength={200}
              placeholder="Hint shown to recipients"
              onChange={(e) => setForm({ passphraseHint: e.target.value })}
            />
          </label>
          <p className="cbn-share-muted">
            Send the passphrase separately from the link — together in one message they are one message. Never reuse
            your account password: the recipient will see this. The hint is stored unencrypted and is visible to anyone
            holding the link.
          </p>
        </div>
        <div className="cbn-share-block">
          <strong>Access</strong>
          <div className="cbn-share-row">
            <label>
              Expires after{' '}
              <input
                type="number"
                min={1}
                max={365}
                value={form.expiresInDays}
                disabled={form.neverExpires}
                onChange={(e) => setForm({ expiresInDays: e.target.value })}
              />{' '}
              days
            </label>
            <label>
              <input
                type="checkbox"
                checked={form.neverExpires}
                onChange={(e) => setForm({ neverExpires: e.target.checked })}
              />{' '}
              Never expires
            </label>
          </div>
          {form.neverExpires ? (
            <p className="cbn-share-warning">
              The link stays valid until you revoke it. Anyone who keeps a copy of it, and the passphrase, keeps access.
            </p>
          ) : null}
        </div>
        <div className="cbn-share-row">
          <button
            type="button"
            className="cbn-share-primary"
            disabled={busy || props.loading}
            onClick={() => void create()}
          >
            {busy ? 'Creating…' : 'Create encrypted share'}
          </button>
          {typed && form.passphraseConfirm !== form.passphrase ? (
            <span className="cbn-share-hint">Passphrases do not match</span>
          ) : null}
          {typed && form.passphrase.length < SHARE_PASSPHRASE_MIN_LENGTH ? (
            <span className="cbn-share-hint">Too short — use at least 12 characters, or press Generate.</span>
          ) : null}
        </div>
        {error ? (
          <p className="cbn-share-error" role="alert">
            {error}
          </p>
        ) : null}
      </section>
      <section>
        <h3>Existing exports</h3>
        {props.shares.length === 0 ? <p className="cbn-share-muted">No encrypted shares created yet</p> : null}
        {props.shares.map((s) => (
          <div key={s.id} className="cbn-share-card" data-testid="share-card">
            <div className="cbn-share-row">
              <strong>{s.name}</strong>
              <span className={s.revoked ? 'cbn-share-badge is-revoked' : 'cbn-share-badge'}>
                {s.revoked ? 'revoked' : s.status}
              </span>
            </div>
            <div className="cbn-share-muted">
              {s.scope} · {wholeByteSize(s.size_bytes)} · {new Date(s.created_at).toLocaleDateString()} · Expires{' '}
              {expiryText(s.expires_at)}
            </div>
            {s.passphrase_hint ? <div className="cbn-share-muted">Hint: {s.passphrase_hint}</div> : null}
            <div className="cbn-share-actions">
              <button type="button" onClick={() => void copyLink(s)}>
                Copy link
              </button>
              <a href={s.share_url} target="_blank" rel="noreferrer">
                Open
              </a>
              {!s.revoked ? (
                <button type="button" onClick={() => setRevoking(s)}>
                  Revoke
                </button>
              ) : null}
            </div>
          </div>
        ))}
      </section>
      <ConfirmDialog
        open={revoking !== null}
        title={SHARE_TEXTS.revokeTitle}
        message={SHARE_TEXTS.revokeMessage(revoking?.name ?? '')}
        confirmLabel={SHARE_TEXTS.revokeLabel}
        danger
        onConfirm={() => revoking && void revoke(revoking)}
        onClose={() => setRevoking(null)}
      />
    </div>
  );
}

function expiryText(t: string | null): string {
  if (!t) return 'No expiry';
  const d = new Date(t);
  return Number.isNaN(d.getTime()) ? t : d.toLocaleString();
}
