import { ExternalLink, History, Pencil, Share2, Trash2, type LucideIcon } from 'lucide-react';
import type { VaultRow } from '../vault/meta';
import type { VaultRowHandlers } from './VaultCard';

export type VaultActionId = 'open' | 'rename' | 'shares' | 'history' | 'delete';

export interface VaultAction {
  id: VaultActionId;
  /** Text in the compact card's menu. */
  menuLabel: string;
  /** Tooltip and accessible name of the icon button. */
  title: string;
  Icon: LucideIcon;
  danger: boolean;
  run: () => void;
}

/** The actions a vault offers, in display order; cards, rows and the compact menu all list these. */
export function vaultActions(
  map: VaultRow,
  isLocalMode: boolean,
  handlers: VaultRowHandlers,
  open: () => void,
): VaultAction[] {
  const all: (VaultAction | null)[] = [
    { id: 'open', menuLabel: 'Open', title: 'Open vault', Icon: ExternalLink, danger: false, run: open },
    {
      id: 'rename',
      menuLabel: 'Rename',
      title: 'Rename vault',
      Icon: Pencil,
      danger: false,
      run: () => handlers.onStartRename(map),
    },
    isLocalMode
      ? null
      : {
          id: 'shares',
          menuLabel: 'Share exports',
          title: 'Share exports',
          Icon: Share2,
          danger: false,
          run: () => handlers.onOpenShares(map.id),
        },
    isLocalMode
      ? null
      : {
          id: 'history',
          menuLabel: 'Version history',
          title: 'Version history',
          Icon: History,
          danger: false,
          run: () => handlers.onOpenHistory(map.id),
        },
    {
      id: 'delete',
      menuLabel: 'Delete vault',
      title: 'Delete vault',
      Icon: Trash2,
      danger: true,
      run: () => handlers.onDeleteRequest(map.id, map.title),
    },
  ];
  return all.filter((a): a is VaultAction => a !== null);
}

export function VaultActionButton({ action }: { action: VaultAction }) {
  const { Icon } = action;
  return (
    <button
      type="button"
      className={action.danger ? 'cbn-icon-btn cbn-icon-btn--danger' : 'cbn-icon-btn'}
      title={action.title}
      aria-label={action.title}
      onClick={action.run}
    >
      <Icon size={16} />
    </button>
  );
}
