// The title row's two menus: Import (one entry per readable file format)
// and New (a map or a board). Opening either moves the tour past its first
// steps, which point at them.
import { useCallback, useState } from 'react';
import { ChevronDown, Network, Plus, SquareKanban, Upload } from 'lucide-react';
import { useOnboardingTour } from '../shell';
import { availableImportMenu, type ImportFormat } from './importFormats';
import { LOBBY_TEXTS } from './messages';
import { useOutsidePress } from './useOutsidePress';

export interface LobbyActionsProps {
  noKeys: boolean;
  importing: boolean;
  importMenuOpen: boolean;
  setImportMenuOpen: (open: boolean | ((open: boolean) => boolean)) => void;
  onPickImport: (format: ImportFormat) => void;
  onNewMap: () => void;
  onNewBoard: () => void;
}

function useTourPastMenus(): () => void {
  const goTo = useOnboardingTour((s) => s.goToStep);
  const step = useOnboardingTour((s) => (s.active ? s.stepIndex : -1));
  return useCallback(() => {
    if (step >= 0 && step < 2) goTo(2);
  }, [step, goTo]);
}

export function LobbyActions(props: LobbyActionsProps) {
  const { noKeys, importMenuOpen, setImportMenuOpen } = props;
  const [newMenuOpen, setNewMenuOpen] = useState(false);
  const pastMenus = useTourPastMenus();
  const closeImportMenu = useCallback(() => setImportMenuOpen(false), [setImportMenuOpen]);
  const closeNewMenu = useCallback(() => setNewMenuOpen(false), []);
  const importMenuRef = useOutsidePress(importMenuOpen, closeImportMenu);
  const newMenuRef = useOutsidePress(newMenuOpen, closeNewMenu);
  const newEntries = [
    { key: 'map', Icon: Network, title: LOBBY_TEXTS.mindMap, line: LOBBY_TEXTS.mindMapLine, open: props.onNewMap },
    { key: 'board', Icon: SquareKanban, title: LOBBY_TEXTS.board, line: LOBBY_TEXTS.boardLine, open: props.onNewBoard },
  ];
  return (
    <div className="cbn-lobby__actions">
      <div className="cbn-menu-anchor" ref={importMenuRef}>
        <button
          type="button"
          className="cbn-btn cbn-btn--ghost"
          data-tour="import-vault"
          title={LOBBY_TEXTS.importTitle}
          aria-haspopup="menu"
          aria-expanded={importMenuOpen}
          disabled={noKeys || props.importing}
          onClick={() => {
            pastMenus();
            setImportMenuOpen((v) => !v);
          }}
        >
          <Upload size={16} />
          {props.importing ? LOBBY_TEXTS.importing : LOBBY_TEXTS.importLabel}
          <ChevronDown size={14} className="cbn-btn__chevron" />
        </button>
        {importMenuOpen ? (
          <div className="cbn-menu" role="menu">
            {availableImportMenu().map((entry) => (
              <button
                key={entry.label}
                type="button"
                role="menuitem"
                className="cbn-menu__item"
                onClick={() => {
                  setImportMenuOpen(false);
                  props.onPickImport(entry.format);
                }}
              >
                <span>{entry.label}</span>
                <span className="cbn-menu__hint">{entry.extension}</span>
              </button>
            ))}
          </div>
        ) : null}
      </div>
      <div className="cbn-menu-anchor" ref={newMenuRef}>
        <button
          type="button"
          className="cbn-btn cbn-btn--primary"
          data-tour="new-vault"
          title={LOBBY_TEXTS.newTitle}
          aria-haspopup="menu"
          aria-expanded={newMenuOpen}
          disabled={noKeys}
          onClick={() => {
            pastMenus();
            setNewMenuOpen((v) => !v);
          }}
        >
          <Plus size={16} />
          {LOBBY_TEXTS.newLabel}
          <ChevronDown size={14} className="cbn-btn__chevron" />
        </button>
        {newMenuOpen ? (
          <div className="cbn-menu cbn-menu--right cbn-menu--wide" role="menu">
            {newEntries.map(({ key, Icon, title, line, open }) => (
              <button
                key={key}
                type="button"
                role="menuitem"
                className="cbn-menu__item cbn-menu__item--rich"
                onClick={() => {
                  setNewMenuOpen(false);
                  open();
                }}
              >
                <Icon size={18} className="cbn-menu__icon" />
                <span>
                  <span className="cbn-menu__title">{title}</span>
                  <span className="cbn-menu__line">{line}</span>
                </span>
              </button>
            ))}
          </div>
        ) : null}
      </div>
    </div>
  );
}
