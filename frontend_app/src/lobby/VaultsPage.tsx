// The signed-in user's home: the vault list and what can be done from it.
// Each job has its own hook (list, previews, share counts, search, rename,
// settings, creation and import, deletion, view); the page wires them to
// the components.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Navigate, useLocation, useNavigate } from 'react-router-dom';
import { UnlockModal } from '../account/auth';
import { PageTour, useLobbyTourRules } from '../account/onboarding';
import { SettingsDialog } from '../settings';
import { useAuthStore, useModeStore, useThemeStore } from '../shell';
import { ConfirmDialog } from '../ui';
import { LOBBY_META_TEXTS, useLobbyMeta, useUserLabels, type PreviewTheme, type VaultRow } from '../vault/meta';
import { CreatePanel } from './CreatePanel';
import { HistoryOverlay } from './HistoryOverlay';
import { ImportInputs } from './ImportInputs';
import { LobbyActions } from './LobbyActions';
import { LobbyHeader } from './LobbyHeader';
import { useLobbyServices } from './lobbyServices';
import { LobbyToolbar, SearchResultLine } from './LobbyToolbar';
import { LocalFolderPanel } from './LocalFolderPanel';
import { deleteMessage, LOBBY_TEXTS, lowerLimitMessage } from './messages';
import { PREVIEW_PANEL_STYLES } from './previewPanelStyles';
import { ShareFilterCards } from './ShareFilterCards';
import { StorageBox } from './StorageBox';
import { GRID_BATCH, TABLE_BATCH, useBatchedRows } from './useBatchedRows';
import { useIsPhone } from './useIsPhone';
import { useLobbyView } from './useLobbyView';
import { useRename } from './useRename';
import { useShareBadges } from './useShareBadges';
import { useVaultCreation } from './useVaultCreation';
import { useVaultDeletion } from './useVaultDeletion';
import { useVaultList } from './useVaultList';
import { useVaultPreviews } from './useVaultPreviews';
import { useVaultSearch } from './useVaultSearch';
import { useVaultSettings } from './useVaultSettings';
import { isRowDirty, type VaultRowProps } from './VaultCard';
import { VaultList } from './VaultList';
import './lobby.css';

export default function VaultsPage() {
  const signedIn = useAuthStore((s) => s.isAuthenticated());
  // The alias route has no guard of its own: a visitor without a session signs in first.
  if (!signedIn) return <Navigate to="/login" replace />;
  return <Lobby />;
}

/** The welcome after registration shows once: a reload must not bring it back. */
function useWelcomeNotice(): string | null {
  const location = useLocation();
  const navigate = useNavigate();
  const [notice] = useState<string | null>(() =>
    (location.state as { welcome?: unknown } | null)?.welcome === true ? LOBBY_TEXTS.welcome : null,
  );
  const { pathname, search } = location;
  useEffect(() => {
    if (notice) navigate(`${pathname}${search}`, { replace: true, state: null });
  }, [notice, navigate, pathname, search]);
  return notice;
}

function Lobby() {
  const navigate = useNavigate();
  const services = useLobbyServices();
  const username = useAuthStore((s) => s.username);
  const keys = useAuthStore((s) => s.sessionKeys);
  const logout = useAuthStore((s) => s.logout);
  const localMode = useModeStore((s) => s.mode) === 'local';
  const theme: PreviewTheme = useThemeStore((s) => s.mode) === 'light' ? 'light' : 'dark';
  const backend = useMemo(() => services.backendFor(localMode ? 'local' : 'server'), [services, localMode]);
  const { labels: userLabels, addLabel, updateLabelColor } = useUserLabels();
  const metaWriteError = useLobbyMeta((s) => s.writeError);
  const metaHydrationError = useLobbyMeta((s) => s.hydrationError);
  const isPhone = useIsPhone();
  const notice = useWelcomeNotice();
  const noKeys = keys === null;

  const list = useVaultList({ keys, backend, localMode, username, services });
  const { rows, usage } = list;
  // The share lists are asked for before the pictures: the badges come with the first cards.
  const shares = useShareBadges({ rows, generation: list.generation, keys, localMode, services });
  const previews = useVaultPreviews({ rows, keys, theme, localMode, services });
  const found = useVaultSearch(rows, shares.sharedIds);
  // Another reading, search or filter draws its list afresh, a batch per frame.
  const { view, chooseView } = useLobbyView(isPhone);
  const drawnRows = useBatchedRows(
    found.visible,
    `${list.generation}\n${found.filter}\n${found.listedSearch}`,
    view === 'table' ? TABLE_BATCH : GRID_BATCH,
  );
  const rename = useRename({ keys, backend, list });
  const settings = useVaultSettings({ keys, backend, localMode, services, list });
  const creation = useVaultCreation({ keys, backend, localMode, services });
  const deletion = useVaultDeletion({ backend, localMode, services, list });
  const [historyId, setHistoryId] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [importMenuOpen, setImportMenuOpen] = useState(false);

  useLobbyTourRules({ ready: list.listed, vaultCount: rows.length, phone: isPhone, tableView: view === 'table' });

  const onNavigate = useCallback((path: string) => navigate(path), [navigate]);
  const onOpenShares = useCallback(
    (vaultId: string) => navigate(`/vaults/${encodeURIComponent(vaultId)}?secure=shares`),
    [navigate],
  );
  const signOut = () => {
    logout();
    navigate('/login', { replace: true });
  };

  const rowProps = (row: VaultRow): VaultRowProps => ({
    map: row,
    usage: usage.get(row.id),
    isLocalMode: localMode,
    renamingId: rename.renamingId,
    renameValue: rename.renameValue,
    renaming: rename.renaming,
    userLabels,
    activeShareCount: shares.byVault[row.id]?.length ?? 0,
    previewState: previews[row.id],
    onNavigate,
    onStartRename: rename.onStartRename,
    onRenameValueChange: rename.onRenameValueChange,
    onRenameConfirm: rename.onRenameConfirm,
    onRenameCancel: rename.onRenameCancel,
    onOpenHistory: setHistoryId,
    onOpenShares,
    onDeleteRequest: deletion.request,
  });
  const trimmedSearch = found.listedSearch.trim();
  const { mapPanel, boardPanel, vaultImport } = creation;

  return (
    <div className="cbn-lobby">
      <LobbyHeader
        username={username}
        localMode={localMode}
        onSettings={() => setSettingsOpen(true)}
        onLogout={signOut}
      />
      {/* The unlock prompt comes first; a tour step would cover its passphrase field. */}
      {!noKeys && <PageTour page="lobby" phone={isPhone} />}
      <SettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} initialTab="account" />
      <main className="cbn-lobby__main" aria-busy={list.loading}>
        <div className="cbn-lobby__title-row">
          <div>
            <h1 className="cbn-lobby__heading">{LOBBY_TEXTS.heading}</h1>
            <p className="cbn-lobby__sub">Every title, note and map is encrypted on this device before it is stored.</p>
          </div>
          <LobbyActions
            noKeys={noKeys}
            importing={vaultImport.importing !== null}
            importMenuOpen={importMenuOpen}
            setImportMenuOpen={setImportMenuOpen}
            onPickImport={vaultImport.pick}
            onNewMap={mapPanel.open}
            onNewBoard={boardPanel.open}
          />
        </div>

        <ImportInputs vaultImport={vaultImport} />

        {localMode ? <LocalFolderPanel onChanged={list.reload} /> : null}

        {!localMode ? (
          <ShareFilterCards
            filter={found.filter}
            activeShareTotal={shares.total}
            sharedVaultCount={shares.sharedIds.size}
            importedVaultCount={found.importedIds.size}
            onToggle={found.toggleFilter}
          />
        ) : null}

        <StorageBox storage={list.storage} error={list.storageError} localMode={localMode} />

        {mapPanel.state.open ? (
          <CreatePanel
            heading={LOBBY_TEXTS.newVaultPanel}
            placeholder={LOBBY_TEXTS.vaultNamePlaceholder}
            createLabel={LOBBY_TEXTS.create}
            name={mapPanel.state.name}
            busy={mapPanel.state.busy}
            error={mapPanel.state.error}
            errorHeading={LOBBY_TEXTS.createFailed}
            onName={mapPanel.setName}
            onCreate={mapPanel.create}
            onCancel={mapPanel.cancel}
          />
        ) : null}
        {boardPanel.state.open ? (
          <CreatePanel
            heading={LOBBY_TEXTS.newBoardPanel}
            placeholder={LOBBY_TEXTS.boardNamePlaceholder}
            createLabel={LOBBY_TEXTS.createBoard}
            name={boardPanel.state.name}
            busy={boardPanel.state.busy}
            error={boardPanel.state.error}
            onName={boardPanel.setName}
            onCreate={boardPanel.create}
            onCancel={boardPanel.cancel}
          />
        ) : null}

        {list.pageError !== null ? (
          <div className="cbn-alert cbn-alert--danger" role="alert">
            {list.pageError}
          </div>
        ) : null}
        {metaWriteError !== null ? (
          <div className="cbn-alert cbn-alert--danger" role="alert">
            {metaWriteError}
          </div>
        ) : null}
        {metaHydrationError === LOBBY_META_TEXTS.recordUnreadable ? (
          <div className="cbn-alert cbn-alert--warning" role="status">
            {metaHydrationError}
          </div>
        ) : null}
        {notice !== null ? (
          <div className="cbn-alert cbn-alert--success" role="status">
            {notice}
          </div>
        ) : null}

        {list.listed && rows.length > 0 ? (
          <LobbyToolbar
            search={found.search}
            onSearch={found.setSearch}
            dirtyCount={rows.filter((r) => isRowDirty(r, localMode)).length}
            showViewToggle={!isPhone}
            view={view}
            onView={chooseView}
          />
        ) : null}
        {list.listed && trimmedSearch !== '' ? (
          <SearchResultLine search={found.listedSearch} shown={found.visible.length} total={rows.length} />
        ) : null}

        <VaultList
          loading={list.loading}
          listed={list.listed}
          rowCount={rows.length}
          visibleCount={found.visible.length}
          drawnRows={drawnRows}
          view={view}
          compact={isPhone}
          noKeys={noKeys}
          rowProps={rowProps}
          settings={{ ...settings.handlers, onUpdateUserLabelColor: updateLabelColor, onAddUserLabel: addLabel }}
          panelStyles={PREVIEW_PANEL_STYLES[theme]}
          onCreateFirst={mapPanel.open}
          onImportExisting={() => setImportMenuOpen(true)}
          onClearSearch={() => found.setSearch('')}
        />
      </main>

      {historyId !== null && !localMode ? (
        <HistoryOverlay
          vaultId={historyId}
          onClose={() => setHistoryId(null)}
          deleteVersion={services.deleteVersion}
          onVersionDeleted={() => void list.refreshStorageSummary()}
        />
      ) : null}

      <ConfirmDialog
        open={deletion.target !== null}
        title={LOBBY_TEXTS.deleteTitle}
        message={deleteMessage(deletion.target?.title)}
        confirmLabel={LOBBY_TEXTS.deleteConfirm}
        cancelLabel={LOBBY_TEXTS.deleteCancel}
        danger
        busy={deletion.deletingId !== null}
        onConfirm={() => void deletion.confirm()}
        onClose={deletion.close}
      />
      <ConfirmDialog
        open={settings.pendingLimit !== null}
        title={LOBBY_TEXTS.limitLowerTitle}
        message={
          settings.pendingLimit ? lowerLimitMessage(settings.pendingLimit.limit, settings.pendingLimit.stored) : ''
        }
        confirmLabel={LOBBY_TEXTS.limitLowerConfirm}
        cancelLabel={LOBBY_TEXTS.limitLowerCancel}
        danger
        onConfirm={settings.confirmLimit}
        onClose={settings.cancelLimit}
      />

      {noKeys ? <UnlockModal onUnlocked={() => undefined} /> : null}
    </div>
  );
}
