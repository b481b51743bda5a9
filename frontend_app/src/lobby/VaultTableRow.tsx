import { memo, useState } from 'react';
import { vaultCardState, visibleLabels } from '../vault/meta';
import { formatLobbyDate } from './formatLobby';
import { LabelChip, labelColor } from './LabelChip';
import { plural } from './messages';
import { RenameField, sameRowRenameState, type VaultRowProps } from './VaultCard';
import { VaultActionButton, vaultActions } from './vaultActions';

function VaultTableRowView(props: VaultRowProps) {
  const { map, usage, isLocalMode, renamingId, activeShareCount, previewState, userLabels } = props;
  const state = vaultCardState(map, activeShareCount);
  const summary = previewState?.summary;
  const labels = visibleLabels(map.draftLabels);
  const [hover, setHover] = useState(false);
  const renaming = renamingId === map.id;
  const open = () => props.onNavigate(state.path);
  const showTip = hover && !renaming && (labels.length > 0 || map.draftNote.trim() !== '');
  const versions = usage?.version_count ?? 0;

  return (
    <tr className="cbn-vault-row" data-vault-id={map.id}>
      <td className="cbn-vault-row__strip" style={{ background: map.draftColor }} />
      <td className="cbn-vault-row__preview">
        <button
          type="button"
          className="cbn-thumb"
          title={map.title ? `Open ${map.title}` : 'Open vault'}
          onClick={open}
        >
          {summary ? (
            <img
              src={summary.image_data_url}
              alt={`Preview of ${map.title || 'vault'}`}
              loading="lazy"
              className={state.blurPreview ? 'cbn-thumb__img cbn-thumb__img--blurred' : 'cbn-thumb__img'}
            />
          ) : (
            <span
              className="cbn-thumb__empty"
              style={{ background: `${map.draftColor}1a`, borderColor: `${map.draftColor}44` }}
            >
              <span className="cbn-thumb__dot" style={{ background: map.draftColor }} />
            </span>
          )}
        </button>
      </td>
      <td className="cbn-vault-row__name" onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)}>
        {renaming ? (
          <RenameField props={props} compactButtons />
        ) : (
          <>
            <button type="button" className="cbn-vault-row__title" onClick={open}>
              {map.title === undefined ? <em className="cbn-muted">Decrypting…</em> : map.title}
            </button>
            {labels.length > 0 ? (
              <div className="cbn-chips cbn-chips--row">
                {labels.slice(0, 6).map((name) => (
                  <LabelChip key={name} name={name} color={labelColor(userLabels, name)} />
                ))}
              </div>
            ) : null}
          </>
        )}
        {showTip ? (
          <div className="cbn-row-tip" role="tooltip">
            {labels.length > 0 ? (
              <>
                <p className="cbn-row-tip__head">Labels</p>
                <div className="cbn-chips">
                  {labels.map((name) => (
                    <LabelChip key={name} name={name} color={labelColor(userLabels, name)} />
                  ))}
                </div>
              </>
            ) : null}
            {map.draftNote.trim() !== '' ? (
              <>
                <p className="cbn-row-tip__head">Note</p>
                <p className="cbn-row-tip__note">{map.draftNote}</p>
              </>
            ) : null}
          </div>
        ) : null}
      </td>
      <td className="cbn-vault-row__date cbn-hide-below-sm">{formatLobbyDate(map.updated_at)}</td>
      <td className="cbn-vault-row__stats cbn-hide-below-lg">
        {summary ? plural(summary.nodeCount, 'node') : '—'}
        {!isLocalMode && versions > 0 ? ` · ${versions} ver` : ''}
      </td>
      <td className="cbn-vault-row__actions">
        <div className="cbn-row-actions" data-tour="vault-actions">
          {vaultActions(map, isLocalMode, props, open).map((action) => (
            <VaultActionButton key={action.id} action={action} />
          ))}
        </div>
      </td>
    </tr>
  );
}

function sameRowProps(prev: VaultRowProps, next: VaultRowProps): boolean {
  return (
    prev.map === next.map &&
    prev.usage === next.usage &&
    prev.isLocalMode === next.isLocalMode &&
    prev.activeShareCount === next.activeShareCount &&
    prev.previewState === next.previewState &&
    prev.userLabels === next.userLabels &&
    sameRowRenameState(prev, next)
  );
}

export const VaultTableRow = memo(VaultTableRowView, sameRowProps);
