import { memo, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { Ellipsis, Save } from 'lucide-react';
import type { StorageVaultUsage } from '../api';
import {
  normalizeEncryptionMode,
  normalizeLabels,
  normalizeVaultColor,
  sameLabels,
  storedMaxVersions,
  vaultCardState,
  visibleLabels,
  type UserLabel,
  type VaultRow,
} from '../vault/meta';
import { decimalByteSize } from '../shared';
import { formatLobbyDate } from './formatLobby';
import { LabelAdder } from './LabelAdder';
import { labelColor } from './LabelChip';
import { plural } from './messages';
import type { VaultPreviewState } from './previewRun';
import { useOutsidePress } from './useOutsidePress';
import { VaultActionButton, vaultActions, type VaultAction } from './vaultActions';

export interface VaultRowHandlers {
  onNavigate: (path: string) => void;
  onStartRename: (row: VaultRow) => void;
  onRenameValueChange: (text: string) => void;
  onRenameConfirm: (vaultId: string) => void;
  onRenameCancel: () => void;
  onOpenHistory: (vaultId: string) => void;
  onOpenShares: (vaultId: string) => void;
  onDeleteRequest: (vaultId: string, title: string | undefined) => void;
}

export interface VaultSettingsHandlers {
  onSetDraftColor: (vaultId: string, color: string) => void;
  onSetDraftNote: (vaultId: string, text: string) => void;
  onSetDraftLabels: (vaultId: string, labels: string[]) => void;
  onSetDraftMaxVersions: (vaultId: string, value: number) => void;
  onUpdateUserLabelColor: (name: string, color: string) => void;
  onAddUserLabel: (name: string, color: string) => void;
  onSaveMeta: (row: VaultRow) => void;
}

export interface VaultRowProps extends VaultRowHandlers {
  map: VaultRow;
  usage: StorageVaultUsage | undefined;
  isLocalMode: boolean;
  renamingId: string | null;
  renameValue: string;
  renaming: boolean;
  userLabels: readonly UserLabel[];
  activeShareCount: number;
  previewState: VaultPreviewState | undefined;
}

export interface VaultCardProps extends VaultRowProps, VaultSettingsHandlers {
  previewPanelStyle: CSSProperties;
  previewOverlayStyle: CSSProperties;
  previewOverlayBadgeStyle: CSSProperties;
  compact?: boolean;
}

/** Unsaved settings: drafts that differ from what the record holds. */
export function isRowDirty(row: VaultRow, localMode: boolean): boolean {
  return (
    row.draftNote !== row.vaultNote ||
    row.draftColor !== normalizeVaultColor(row.vault_color) ||
    !sameLabels(row.draftLabels, normalizeLabels(row.vault_labels)) ||
    (!localMode && row.draftMaxVersions !== storedMaxVersions(row.max_versions))
  );
}

export function usageLine(usage: StorageVaultUsage, localMode: boolean, storedLimit: number): string {
  const versions = usage.version_count ?? 0;
  const files = usage.attachment_count ?? 0;
  const total = usage.total_bytes ?? 0;
  const fileBytes = usage.attachment_bytes ?? 0;
  let line = `${versions} stored versions`;
  if (files > 0) line += ` · ${plural(files, 'file')}`;
  line += ` · ${decimalByteSize(total)} total`;
  if (fileBytes > 0) line += ` incl. ${decimalByteSize(fileBytes)} files`;
  if (!localMode) line += ` · max kept ${storedLimit}`;
  return line;
}

function RenameField({
  props,
  compactButtons,
}: {
  props: Pick<
    VaultRowProps,
    'map' | 'renameValue' | 'renaming' | 'onRenameValueChange' | 'onRenameConfirm' | 'onRenameCancel'
  >;
  compactButtons?: boolean;
}) {
  const { map, renameValue, renaming } = props;
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      if (!renaming && renameValue.trim() !== '') props.onRenameConfirm(map.id);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      props.onRenameCancel();
    }
  };
  return (
    <div className="cbn-rename">
      <input
        autoFocus
        className="cbn-input cbn-input--sm"
        aria-label="Vault name"
        value={renameValue}
        onChange={(e) => props.onRenameValueChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <button
        type="button"
        className="cbn-btn cbn-btn--primary cbn-btn--sm"
        disabled={renaming || renameValue.trim() === ''}
        onClick={() => props.onRenameConfirm(map.id)}
      >
        {compactButtons ? (renaming ? '…' : 'OK') : renaming ? '...' : 'OK'}
      </button>
      <button
        type="button"
        className="cbn-btn cbn-btn--ghost cbn-btn--sm"
        aria-label="Cancel"
        onClick={props.onRenameCancel}
      >
        {compactButtons ? '✕' : 'Cancel'}
      </button>
    </div>
  );
}
export { RenameField };

function Title({ title, fallback }: { title: string | undefined; fallback: string }) {
  return title === undefined ? <em className="cbn-muted">{fallback}</em> : <>{title}</>;
}

function VaultCardView(props: VaultCardProps) {
  const { map, usage, isLocalMode, renamingId, activeShareCount, previewState, userLabels, compact = false } = props;
  const state = vaultCardState(map, activeShareCount);
  const dirty = isRowDirty(map, isLocalMode);
  const storedLimit = storedMaxVersions(map.max_versions);
  const summary = previewState?.summary;
  const [menuOpen, setMenuOpen] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const closeMenu = () => setMenuOpen(false);
  const menuRef = useOutsidePress(menuOpen, closeMenu);
  const open = () => props.onNavigate(state.path);
  const openTitle = map.title ? `Open ${map.title}` : 'Open vault';
  const alt = `Preview of ${map.title || 'vault'}`;
  const shown = visibleLabels(map.draftLabels);

  const badges: string[] = [];
  if (state.isPublished) badges.push('Published publicly');
  else if (state.isShared) badges.push(activeShareCount > 0 ? plural(activeShareCount, 'live share') : 'Shared vault');
  if (normalizeEncryptionMode(map.vault_encryption_mode) === 're-encrypted') badges.push('Differently encrypted');

  const picture = summary ? (
    <img
      src={summary.image_data_url}
      alt={alt}
      loading="lazy"
      className={state.blurPreview ? 'cbn-preview__img cbn-preview__img--blurred' : 'cbn-preview__img'}
    />
  ) : null;
  const overlay =
    state.blurPreview && summary ? (
      <div className="cbn-preview__overlay" style={props.previewOverlayStyle}>
        <span className="cbn-preview__badge" style={props.previewOverlayBadgeStyle}>
          Blurred for shared vaults
        </span>
      </div>
    ) : null;

  const actions = vaultActions(map, isLocalMode, props, open);
  const menuItem = (action: VaultAction) => (
    <button
      key={action.id}
      type="button"
      role="menuitem"
      className={action.danger ? 'cbn-menu__item cbn-menu__item--danger' : 'cbn-menu__item'}
      onClick={() => {
        closeMenu();
        action.run();
      }}
    >
      {action.menuLabel}
    </button>
  );

  const details = (
    <div className="cbn-card-details" data-tour="vault-details">
      {compact && usage ? <p className="cbn-usage">{usageLine(usage, isLocalMode, storedLimit)}</p> : null}
      <div className="cbn-setting-row">
        <label className="cbn-setting cbn-setting--inline">
          <span className="cbn-setting__label">Card color</span>
          <input
            type="color"
            className="cbn-color-input"
            title="Vault card color"
            value={map.draftColor}
            onChange={(e) => props.onSetDraftColor(map.id, e.target.value)}
          />
        </label>
        {!isLocalMode ? (
          <label className="cbn-setting cbn-setting--inline">
            <span className="cbn-setting__label">Max versions kept</span>
            <input
              type="number"
              className="cbn-input cbn-input--sm cbn-input--number"
              min={1}
              step={1}
              value={map.draftMaxVersions}
              onChange={(e) => props.onSetDraftMaxVersions(map.id, e.target.valueAsNumber)}
            />
          </label>
        ) : null}
      </div>
      <label className="cbn-setting">
        <span className="cbn-setting__label">Vault note</span>
        <textarea
          key={`${map.id}:${map.vaultNote}`}
          className="cbn-input cbn-textarea"
          rows={3}
          placeholder="Optional note for this vault"
          defaultValue={map.draftNote}
          onBlur={(e) => {
            if (e.target.value !== map.draftNote) props.onSetDraftNote(map.id, e.target.value);
          }}
        />
      </label>
      <div className="cbn-setting">
        <span className="cbn-setting__label">Vault labels</span>
        {shown.length > 0 ? (
          <div className="cbn-chips">
            {shown.map((name) => {
              const color = labelColor(userLabels, name);
              return (
                <span
                  key={name}
                  className="cbn-chip"
                  style={{ background: `${color}22`, borderColor: `${color}66`, color }}
                >
                  <label
                    className="cbn-chip__dot cbn-chip__dot--input"
                    title="Change label color"
                    style={{ background: color }}
                  >
                    <input
                      type="color"
                      aria-label="Change label color"
                      value={color}
                      onChange={(e) => props.onUpdateUserLabelColor(name, e.target.value)}
                    />
                  </label>
                  {name}
                  <button
                    type="button"
                    className="cbn-chip__remove"
                    aria-label={`Remove label ${name}`}
                    onClick={() =>
                      props.onSetDraftLabels(
                        map.id,
                        map.draftLabels.filter((l) => l !== name),
                      )
                    }
                  >
                    ×
                  </button>
                </span>
              );
            })}
          </div>
        ) : null}
        <LabelAdder
          draftLabels={map.draftLabels}
          onAdd={(name, color) => {
            props.onAddUserLabel(name, color);
            props.onSetDraftLabels(map.id, [...map.draftLabels, name]);
          }}
        />
      </div>
    </div>
  );

  return (
    <article
      className={compact ? 'cbn-vault-card cbn-vault-card--compact' : 'cbn-vault-card'}
      style={{ '--vault-color': map.draftColor } as CSSProperties}
      data-vault-id={map.id}
    >
      <div className="cbn-vault-card__strip" style={{ background: map.draftColor }} />
      <header className="cbn-vault-card__head">
        <div className="cbn-vault-card__title">
          {renamingId === map.id ? (
            <RenameField props={props} />
          ) : (
            <button type="button" className="cbn-vault-card__name" onClick={open}>
              <Title title={map.title} fallback="Decrypting..." />
            </button>
          )}
          <p className="cbn-vault-card__meta">
            Updated {formatLobbyDate(map.updated_at)}
            {compact && summary ? ` · ${plural(summary.nodeCount, 'node')}` : ''}
            {compact && (usage?.attachment_count ?? 0) > 0 ? ` · ${plural(usage?.attachment_count ?? 0, 'file')}` : ''}
          </p>
          {badges.length > 0 ? (
            <div className="cbn-badges">
              {badges.map((b) => (
                <span key={b} className={b === 'Published publicly' ? 'cbn-badge cbn-badge--success' : 'cbn-badge'}>
                  {b}
                </span>
              ))}
            </div>
          ) : null}
        </div>
        <div className="cbn-vault-card__actions" data-tour="vault-actions">
          {compact ? (
            <div className="cbn-menu-anchor" ref={menuRef}>
              <button
                type="button"
                className="cbn-icon-btn"
                aria-label="Vault actions"
                aria-haspopup="menu"
                aria-expanded={menuOpen}
                onClick={() => setMenuOpen((v) => !v)}
              >
                <Ellipsis size={18} />
              </button>
              {menuOpen ? (
                <div className="cbn-menu cbn-menu--right" role="menu">
                  {actions.map((action) => menuItem(action))}
                </div>
              ) : null}
            </div>
          ) : (
            <>
              {actions
                .filter((action) => action.id !== 'open' && action.id !== 'delete')
                .map((action) => (
                  <VaultActionButton key={action.id} action={action} />
                ))}
              {dirty ? (
                <button
                  type="button"
                  className="cbn-icon-btn cbn-icon-btn--accent"
                  title="Save settings"
                  aria-label="Save settings"
                  disabled={map.metaSaving}
                  onClick={() => props.onSaveMeta(map)}
                >
                  <Save size={16} />
                </button>
              ) : null}
              {actions
                .filter((action) => action.id === 'delete')
                .map((action) => (
                  <VaultActionButton key={action.id} action={action} />
                ))}
            </>
          )}
        </div>
      </header>

      {!compact && usage ? <p className="cbn-usage">{usageLine(usage, isLocalMode, storedLimit)}</p> : null}

      {compact ? (
        summary ? (
          <button type="button" className="cbn-preview cbn-preview--compact" title={openTitle} onClick={open}>
            {picture}
            {overlay}
          </button>
        ) : (
          <button type="button" className="cbn-preview-empty cbn-preview-empty--compact" onClick={open}>
            {previewState?.error
              ? 'Preview unavailable for this vault yet.'
              : 'Open and save this vault to create its preview.'}
          </button>
        )
      ) : (
        <section className="cbn-preview-panel" style={props.previewPanelStyle}>
          <div className="cbn-preview-panel__head">
            <span>Vault preview</span>
            <span className="cbn-muted">
              {summary ? plural(summary.nodeCount, 'node') : previewState?.error ? 'Unavailable' : 'Open to preview'}
            </span>
          </div>
          {summary ? (
            <>
              <button type="button" className="cbn-preview" title={openTitle} onClick={open}>
                {picture}
                {overlay}
              </button>
              <p className="cbn-preview-panel__foot">
                {summary.format} screenshot
                {summary.noteCount > 0 ? ` | ${plural(summary.noteCount, 'note')}` : ''}
                {summary.attachmentCount > 0 ? ` | ${plural(summary.attachmentCount, 'file')}` : ''}
              </p>
            </>
          ) : previewState?.error ? (
            <p className="cbn-preview-empty cbn-preview-empty--static">Preview unavailable for this vault yet.</p>
          ) : (
            <button type="button" className="cbn-preview-empty" onClick={open}>
              {previewState?.loading ? <span className="cbn-shimmer" aria-hidden /> : null}
              <span>Open and save this vault to create its encrypted screenshot preview.</span>
            </button>
          )}
        </section>
      )}

      {compact ? (
        <button
          type="button"
          className="cbn-details-toggle"
          data-tour="vault-details"
          aria-expanded={detailsOpen}
          onClick={() => setDetailsOpen((v) => !v)}
        >
          Details · colour, note, labels{isLocalMode ? '' : ', versions'}
          {dirty && !detailsOpen ? <span className="cbn-tag-unsaved">Unsaved</span> : null}
        </button>
      ) : null}
      {!compact || detailsOpen ? details : null}

      {!compact || dirty ? (
        <footer className="cbn-vault-card__foot">
          {dirty ? <span className="cbn-unsaved">Unsaved settings</span> : <span />}
          {compact && dirty ? (
            <button
              type="button"
              className="cbn-btn cbn-btn--primary cbn-btn--sm"
              disabled={map.metaSaving}
              onClick={() => props.onSaveMeta(map)}
            >
              {map.metaSaving ? 'Saving…' : 'Save'}
            </button>
          ) : null}
        </footer>
      ) : null}
    </article>
  );
}

/** Only a card whose own data changed redraws: typing in one rename field redraws one card. */
export function sameRowRenameState(prev: VaultRowProps, next: VaultRowProps): boolean {
  if (prev.renamingId !== next.renamingId) return false;
  if (next.renamingId === next.map.id) return prev.renameValue === next.renameValue && prev.renaming === next.renaming;
  return true;
}

function sameCardProps(prev: VaultCardProps, next: VaultCardProps): boolean {
  return (
    prev.map === next.map &&
    prev.usage === next.usage &&
    prev.isLocalMode === next.isLocalMode &&
    prev.activeShareCount === next.activeShareCount &&
    prev.previewState === next.previewState &&
    prev.userLabels === next.userLabels &&
    prev.previewPanelStyle === next.previewPanelStyle &&
    prev.previewOverlayStyle === next.previewOverlayStyle &&
    prev.previewOverlayBadgeStyle === next.previewOverlayBadgeStyle &&
    prev.compact === next.compact &&
    sameRowRenameState(prev, next)
  );
}

export const VaultCard = memo(VaultCardView, sameCardProps);
