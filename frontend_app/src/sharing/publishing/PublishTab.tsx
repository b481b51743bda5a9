// The "Publish" tab of the vault dialog: consent, publish, republish,
// unpublish, and copying the public addresses.
import { useState } from 'react';
import { publicationApi, type AttachmentRecord, type BrandRecord, type PublicationRecord } from '../../api';
import { copyText, embedSnippet, errorText, wholeByteSize } from '../../shared';
import type { MapDocument } from '../../map';
import { ConfirmDialog } from '../../ui';
import { PUBLISH_TEXTS } from './messages';
import { publishableFiles } from './publicationPayload';
import { publishMap, type BrandingMode, type PublishDeps, type PublishForm } from './publishMap';
import { servicePublishDeps } from './serviceDeps';
import './publishing.css';

export interface PublishTabProps {
  vaultId: string;
  /** The document as last loaded or saved; null until it is loaded. */
  document: MapDocument | null;
  titleField: string;
  savedTitle: string | null;
  /** The vault's files as the dialog lists them. */
  attachments: readonly AttachmentRecord[];
  publication: PublicationRecord | null;
  /** The account brand; null while not loaded. */
  brand: BrandRecord | null;
  masterKey: Uint8Array | null;
  localMode?: boolean;
  /** True while the dialog loads its data. */
  loading?: boolean;
  /** Reloads files, shares and publication together. */
  onReload: () => Promise<void> | void;
  /** A line in the editor's status area for ms milliseconds. */
  onStatus: (message: string, ms: number) => void;
  /** Tests replace the service road. */
  deps?: PublishDeps;
}

export function PublishTab(props: PublishTabProps) {
  const { vaultId, publication, brand, localMode = false } = props;
  const [form, setForm] = useState<PublishForm>({ includeAttachments: true, brandingMode: 'cobaltnest' });
  const [consent, setConsent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);

  // The form follows each publication record that arrives (set while rendering).
  const [followed, setFollowed] = useState<PublicationRecord | null>(null);
  if (publication && publication !== followed) {
    setFollowed(publication);
    const mode = publication.branding_mode;
    setForm({
      includeAttachments: publication.include_attachments,
      brandingMode: mode === 'none' || mode === 'custom' ? mode : 'cobaltnest',
    });
  }

  const published = publication !== null;
  const available = props.attachments.filter((a) => a.status === 'available').length;
  const customReady = !!brand && (brand.has_logo || !!brand.tagline);
  const customAllowed = customReady || publication?.branding_mode === 'custom';
  const canRun = !!vaultId && !!props.masterKey && !localMode && props.document !== null;

  const publish = async () => {
    if (!canRun || !props.document || !props.masterKey) return;
    setBusy(true);
    setError(null);
    try {
      const deps = props.deps ?? servicePublishDeps(props.masterKey);
      const done = await publishMap(deps, {
        vaultId,
        document: props.document,
        titleField: props.titleField,
        savedTitle: props.savedTitle,
        attachments: publishableFiles(props.attachments),
        form,
        wasPublished: published,
      });
      await props.onReload();
      props.onStatus(done, 3000);
    } catch (e) {
      setError(errorText(e, PUBLISH_TEXTS.publishFailed));
    } finally {
      setBusy(false);
    }
  };

  const unpublish = async () => {
    setConfirming(false);
    if (!vaultId || localMode) return;
    setBusy(true);
    setError(null);
    try {
      await (props.deps?.publication ?? publicationApi).unpublish(vaultId);
      await props.onReload();
      props.onStatus(PUBLISH_TEXTS.mapUnpublished, 3000);
    } catch (e) {
      setError(errorText(e, PUBLISH_TEXTS.unpublishFailed));
    } finally {
      setBusy(false);
    }
  };

  const copy = async (text: string, confirmation: string) => {
    props.onStatus((await copyText(text)) ? confirmation : PUBLISH_TEXTS.copyFailed, 2000);
  };

  const brandingChoice = (mode: BrandingMode, label: string, hint: string, disabled = false) => (
    <label className={`cbn-publish-choice${disabled ? ' is-disabled' : ''}`}>
      <input
        type="radio"
        name="publish-branding"
        value={mode}
        checked={form.brandingMode === mode}
        disabled={disabled || busy}
        onChange={() => setForm((f) => ({ ...f, brandingMode: mode }))}
      />
      <span>
        <span className="cbn-publish-choice-label">{label}</span>
        <span className="cbn-publish-hint">{disabled ? PUBLISH_TEXTS.brandCustomDisabled : hint}</span>
      </span>
    </label>
  );

  return (
    <div className="cbn-publish-tab" data-testid="publish-tab">
      <div className="cbn-publish-warning" role="note">
        <strong>{PUBLISH_TEXTS.warningHeading}</strong>
        <p>{PUBLISH_TEXTS.warning}</p>
      </div>

      {publication ? (
        <div className="cbn-publish-record" data-testid="publication-record">
          <div className="cbn-publish-record-title">
            {publication.title}
            <span className="cbn-publish-badge">{PUBLISH_TEXTS.publicBadge}</span>
          </div>
          <div className="cbn-publish-record-line">{recordLine(publication)}</div>
          <div className="cbn-publish-record-actions">
            <button type="button" onClick={() => void copy(publication.public_url, PUBLISH_TEXTS.linkCopied)}>
              {PUBLISH_TEXTS.copyLink}
            </button>
            <button
              type="button"
              onClick={() => void copy(embedSnippet(publication.embed_url), PUBLISH_TEXTS.embedCopied)}
            >
              {PUBLISH_TEXTS.copyEmbed}
            </button>
            <a href={publication.public_url} target="_blank" rel="noreferrer noopener">
              {PUBLISH_TEXTS.open}
            </a>
          </div>
        </div>
      ) : (
        <p className="cbn-publish-none">{PUBLISH_TEXTS.notPublished}</p>
      )}

      <fieldset className="cbn-publish-block">
        <legend>{PUBLISH_TEXTS.whatGetsPublished}</legend>
        <label className="cbn-publish-check">
          <input
            type="checkbox"
            checked={form.includeAttachments}
            disabled={busy}
            onChange={(e) => setForm((f) => ({ ...f, includeAttachments: e.target.checked }))}
          />
          {PUBLISH_TEXTS.includeFiles(available)}
        </label>
        <div className="cbn-publish-branding" role="radiogroup" aria-label={PUBLISH_TEXTS.branding}>
          <div className="cbn-publish-subhead">{PUBLISH_TEXTS.branding}</div>
          {brandingChoice('cobaltnest', PUBLISH_TEXTS.brandCobaltnest, PUBLISH_TEXTS.brandCobaltnestHint)}
          {brandingChoice('none', PUBLISH_TEXTS.brandNone, PUBLISH_TEXTS.brandNoneHint)}
          {brandingChoice('custom', PUBLISH_TEXTS.brandCustom, PUBLISH_TEXTS.brandCustomHint, !customAllowed)}
          <p className="cbn-publish-hint">{PUBLISH_TEXTS.brandNote}</p>
        </div>
      </fieldset>

      {!published ? (
        <label className="cbn-publish-check cbn-publish-consent">
          <input type="checkbox" checked={consent} onChange={(e) => setConsent(e.target.checked)} />
          {PUBLISH_TEXTS.consent}
        </label>
      ) : null}

      {error ? (
        <p className="cbn-publish-error" role="alert">
          {error}
        </p>
      ) : null}

      <div className="cbn-publish-buttons">
        <button
          type="button"
          className="cbn-publish-main"
          disabled={busy || (!published && !consent) || !canRun || props.loading}
          onClick={() => void publish()}
        >
          {busy ? PUBLISH_TEXTS.working : published ? PUBLISH_TEXTS.republish : PUBLISH_TEXTS.publish}
        </button>
        {published ? (
          <button type="button" className="cbn-publish-danger" disabled={busy} onClick={() => setConfirming(true)}>
            {PUBLISH_TEXTS.unpublish}
          </button>
        ) : null}
      </div>

      <ConfirmDialog
        open={confirming}
        title={PUBLISH_TEXTS.unpublishTitle}
        message={PUBLISH_TEXTS.unpublishMessage}
        confirmLabel={PUBLISH_TEXTS.unpublish}
        danger
        onConfirm={() => void unpublish()}
        onClose={() => setConfirming(false)}
      />
    </div>
  );
}

function recordLine(p: PublicationRecord): string {
  let line = p.status === 'available' ? PUBLISH_TEXTS.published : PUBLISH_TEXTS.publishing;
  if (p.published_at) {
    const d = new Date(p.published_at);
    if (!Number.isNaN(d.getTime())) line += ` · ${d.toLocaleString()}`;
  }
  line += ` · ${wholeByteSize(p.size_bytes)}`;
  if (p.attachment_count > 0) line += ` · ${p.attachment_count} ${p.attachment_count === 1 ? 'file' : 'files'}`;
  return line;
}
