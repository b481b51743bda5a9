// "I'm sharing" and "Shared with me": each shows its vaults alone, a second click shows all again.
import { LOBBY_TEXTS, plural } from './messages';
import type { ShareFilter } from './vaultSearch';

export interface ShareFilterCardsProps {
  filter: ShareFilter;
  activeShareTotal: number;
  sharedVaultCount: number;
  importedVaultCount: number;
  onToggle: (filter: Exclude<ShareFilter, 'none'>) => void;
}

export function ShareFilterCards(props: ShareFilterCardsProps) {
  const { filter, activeShareTotal, importedVaultCount } = props;
  if (activeShareTotal === 0 && importedVaultCount === 0) return null;
  const className = (on: boolean) => (on ? 'cbn-filter-card cbn-filter-card--on' : 'cbn-filter-card');
  const state = (on: boolean) => (on ? LOBBY_TEXTS.showing : LOBBY_TEXTS.clickToShow);
  return (
    <div className="cbn-filter-cards">
      {activeShareTotal > 0 ? (
        <button
          type="button"
          className={className(filter === 'outgoing')}
          aria-pressed={filter === 'outgoing'}
          onClick={() => props.onToggle('outgoing')}
        >
          <span className="cbn-filter-card__title">{LOBBY_TEXTS.sharingCard}</span>
          <span className="cbn-filter-card__line">
            {plural(activeShareTotal, 'active share')} across {plural(props.sharedVaultCount, 'vault')}
            {state(filter === 'outgoing')}
          </span>
        </button>
      ) : null}
      {importedVaultCount > 0 ? (
        <button
          type="button"
          className={className(filter === 'imported')}
          aria-pressed={filter === 'imported'}
          onClick={() => props.onToggle('imported')}
        >
          <span className="cbn-filter-card__title">{LOBBY_TEXTS.sharedWithMe}</span>
          <span className="cbn-filter-card__line">
            {plural(importedVaultCount, 'vault')} imported from a share
            {state(filter === 'imported')}
          </span>
        </button>
      ) : null}
    </div>
  );
}
