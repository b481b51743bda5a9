// The lobby's body, the first case that applies: the spinner, the empty
// account, a search that matched nothing, the table or the grid.
import type { CSSProperties } from 'react';
import type { VaultRow } from '../vault/meta';
import { EmptyLobby } from './EmptyLobby';
import { LOBBY_TEXTS } from './messages';
import type { LobbyView } from './useLobbyView';
import { VaultCard, type VaultRowProps, type VaultSettingsHandlers } from './VaultCard';
import { VaultTableRow } from './VaultTableRow';

export interface VaultListProps {
  loading: boolean;
  /** The rows are the ones read for the keys at hand: until then, no list and no empty account. */
  listed: boolean;
  rowCount: number;
  visibleCount: number;
  /** The visible rows drawn so far. */
  drawnRows: readonly VaultRow[];
  view: LobbyView;
  compact: boolean;
  noKeys: boolean;
  rowProps: (row: VaultRow) => VaultRowProps;
  settings: VaultSettingsHandlers;
  panelStyles: { panel: CSSProperties; overlay: CSSProperties; badge: CSSProperties };
  onCreateFirst: () => void;
  onImportExisting: () => void;
  onClearSearch: () => void;
}

export function VaultList(props: VaultListProps) {
  const { drawnRows, panelStyles, settings } = props;
  if (props.loading) {
    return (
      <div className="cbn-lobby__loading" role="status">
        <span className="cbn-spinner" aria-hidden />
        {LOBBY_TEXTS.loading}
      </div>
    );
  }
  if (!props.listed) return null;
  if (props.rowCount === 0) {
    return (
      <EmptyLobby noKeys={props.noKeys} onCreateFirst={props.onCreateFirst} onImportExisting={props.onImportExisting} />
    );
  }
  if (props.visibleCount === 0) {
    return (
      <section className="cbn-empty cbn-empty--small">
        <p>{LOBBY_TEXTS.noMatch}</p>
        <button type="button" className="cbn-link" onClick={props.onClearSearch}>
          {LOBBY_TEXTS.clearSearch}
        </button>
      </section>
    );
  }
  if (props.view === 'table') {
    return (
      <div className="cbn-table-wrap">
        <table className="cbn-vault-table">
          <thead>
            <tr>
              <th aria-label="Colour" className="cbn-vault-row__strip" />
              <th>Preview</th>
              <th>Name</th>
              <th className="cbn-hide-below-sm">Updated</th>
              <th className="cbn-hide-below-lg">Stats</th>
              <th className="cbn-th-actions">Actions</th>
            </tr>
          </thead>
          <tbody>
            {drawnRows.map((row) => (
              <VaultTableRow key={row.id} {...props.rowProps(row)} />
            ))}
          </tbody>
        </table>
      </div>
    );
  }
  return (
    <div className={props.compact ? 'cbn-vault-grid cbn-vault-grid--compact' : 'cbn-vault-grid'}>
      {drawnRows.map((row) => (
        <VaultCard
          key={row.id}
          {...props.rowProps(row)}
          {...settings}
          previewPanelStyle={panelStyles.panel}
          previewOverlayStyle={panelStyles.overlay}
          previewOverlayBadgeStyle={panelStyles.badge}
          compact={props.compact}
        />
      ))}
    </div>
  );
}
