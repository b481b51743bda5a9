// The map editor: the frame (top bar, search bar, status bar, shortcuts
// panel, toast) around the canvas, put together from its parts in
// `mapEditor/` (session, text field, saving, actions, export, sheets). The
// page around it owns opening and the save road; the session is the one
// home of the document, and the page reads it through `onSession`.
import { useCallback, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'react';
import type { CommandOutcome, RootSide } from '../map';
import { saveExportFile } from '../exchange/saving';
import { openExternalLink } from '../links';
import { NotesPanel, useNotesPanel } from '../nodes/notes';
import { PictureSizesDialog, usePictures } from '../nodes/pictures';
import { isMacPlatform, useDensityFlags, useInterfaceStore, useKeyboardLayout } from '../shell';
import { useLatest } from '../shared';
import { useLobbyMeta } from '../vault/meta';
import { AttachmentPreviewDialog, useAttachmentPreview } from '../vault/files';
import { BranchClipboard, MapCanvas, usePhoneLayout, type MapCanvasHandle, type View } from './canvas';
import { modalIsOpen, ShortcutsPanel, ShortcutToast, showToast, useShortcutsPanel, type DispatchKey } from './keyboard';
import './styles/editor.css';
import './page/editorFrame.css';
import { statusHint } from './actions';
import { useNodeContextMenu } from './contextMenu';
import { PhoneBottom, usePhoneSheets } from './phone';
import {
  CanvasBadges,
  FileChoosers,
  frameAttributes,
  SearchBar,
  StatusBar,
  useSearchBar,
  type FileChoosersHandle,
} from './toolbar';
import { useNodeAttachments } from './useNodeAttachments';
import { TrayFrame, useTrayPickers } from './trays';
import { useNodeDialogs } from './nodeDialogs';
import {
  EditorTopBar,
  useDocumentReport,
  useEditorCommands,
  useEditorExport,
  useEditorSave,
  useEditorSession,
  useEditorSheets,
  useTextEditing,
  type MapEditorProps,
  type NodeFileOperations,
} from './mapEditor';

export type {
  EditorSave,
  EditorTitle,
  EditorVersion,
  LinkableVault,
  MapEditorHandle,
  MapEditorProps,
  NodeFileOperations,
  VaultLinks,
} from './mapEditor';

const NO_FILE_OPERATIONS: NodeFileOperations = {};

/** Pastes into a text field, a text area or editable content stay theirs. */
function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable;
}

export function MapEditor(props: MapEditorProps) {
  const latest = useLatest(props);
  const external = props.externalNodeAttachments;
  const fileOps = props.files ?? NO_FILE_OPERATIONS;
  const { session, layout, focusSet, view } = useEditorSession(props.initialTree, external, props.onSession);
  const canvas = useRef<MapCanvasHandle>(null);
  const frame = useRef<HTMLDivElement>(null);
  // The shortcuts card floats over the map, below the toolbar rows however many they are.
  const canvasArea = useRef<HTMLDivElement>(null);
  const dispatch = useRef<DispatchKey | null>(null);
  const text = useTextEditing(session, canvas, dispatch, latest);
  const save = useEditorSave(session, text.current, props, latest);
  useDocumentReport(session, external, text.current, latest);

  const density = useInterfaceStore((s) => s.densityPreset);
  const flags = useDensityFlags();
  const scheme = useKeyboardLayout();
  const phone = usePhoneLayout();
  const phoneSheets = usePhoneSheets();
  const shortcuts = useShortcutsPanel(props.initialShowShortcuts);
  const [exportMenuOpen, setExportMenuOpen] = useState(false);
  const [sizesOpen, setSizesOpen] = useState(false);
  const choosers = useRef<FileChoosersHandle>(null);
  const frameElement = useCallback(() => frame.current, []);
  const trays = useTrayPickers({ session, phone, showToast, frame: frameElement });
  const dialogs = useNodeDialogs({ session, phone, vaultId: props.vaultId, ...props.vaultLinks, frame: frameElement });

  const nodeAtPoint = useCallback((x: number, y: number) => canvas.current?.nodeAtPoint(x, y) ?? null, []);
  const files = useNodeAttachments(session, external, fileOps, nodeAtPoint);
  const userLabels = useLobbyMeta((s) => s.userLabels);
  const notes = useNotesPanel({
    session,
    external,
    previews: files.previews,
    labels: userLabels,
    upload: fileOps.onNodeFileDrop,
    deleteAttachment: fileOps.onDeleteNodeAttachment,
    openAttachment: fileOps.onOpenNodeAttachment,
    forgetPreview: files.forgetPreview,
    toast: (message) => showToast(message),
  });
  const preview = useAttachmentPreview({
    fetchContent: fileOps.onFetchNodeAttachmentContent,
    saveAttachment: fileOps.onOpenNodeAttachment,
    saveFile: (blob, name) => saveExportFile(blob, name),
    toast: showToast,
  });
  const attachToSelected = (picked: File[]) => void files.attachFilesToNode(session.selectedId, picked);
  const sheets = useEditorSheets(attachToSelected);

  const select = useCallback((id: string, multi: ReadonlySet<string>) => session.select(id, multi), [session]);
  const searchBar = useSearchBar(session.tree, (id) => select(id, new Set()));

  // Pasted branches get copies of their stored files; a file whose copy fails is dropped and reported.
  const [clipboard] = useState(
    () =>
      new BranchClipboard({
        currentTree: () => session.tree,
        commit: (outcome) => session.apply(outcome),
        toast: (message) => showToast(message),
        attachments: {
          copyAttachment: async (file, nodeId) =>
            (await latest.current.files?.onCopyNodeAttachment?.(file, nodeId)) ?? null,
          notify: (message) => showToast(message),
        },
      }),
  );
  // Whether a branch was copied is the clipboard's; a copy redraws the toolbar's paste button.
  const [, clipboardChanged] = useReducer((n: number) => n + 1, 0);

  const pictures = usePictures({
    session,
    external,
    previews: files.previews,
    layout,
    upload: fileOps.onNodeFileDrop,
    openAttachment: (file) => void preview.openAttachment(file),
    toast: (message) => showToast(message),
    clipboard,
    pasteBlocked: () =>
      Boolean(latest.current.version.historyOpen) || notes.isOpen() || modalIsOpen() || text.current() !== null,
    nodeAtPoint,
    nodeElement: (id) => canvas.current?.element()?.querySelector(`g[data-node="${CSS.escape(id)}"]`) ?? null,
    select: (id) => select(id, new Set()),
    isTextTarget,
    isMac: isMacPlatform,
  });
  const { openFullPicture } = pictures;
  const onOpenPicture = useCallback(
    (id: string) => {
      select(id, new Set());
      openFullPicture(id);
    },
    [select, openFullPicture],
  );

  const { exporting, pictureDialog } = useEditorExport(session, canvas, latest, Boolean(props.onExport));
  const closeMenu = useRef<() => void>(() => {});
  const commands = useEditorCommands({
    session,
    canvas,
    layout,
    focusSet,
    select,
    save: save.saveNow,
    shortcuts,
    openSearch: searchBar.openBar,
    clipboard: {
      copyBranches: (ids, cut) => {
        clipboard.copyBranches(ids, cut);
        clipboardChanged();
      },
      pasteBranches: (targetId) => clipboard.pasteBranches(targetId),
    },
    text,
    onEscape: () => {
      setExportMenuOpen(false);
      searchBar.hide();
      dialogs.onEscape();
      closeMenu.current();
    },
    panels: {
      notesOpen: notes.isOpen,
      iconPickerOpen: trays.iconPickerOpen,
      colourPickerOpen: trays.colourPickerOpen,
      labelsOpen: dialogs.labelsOpen,
      webLinksOpen: dialogs.webLinksOpen,
      vaultLinksOffered: dialogs.vaultLinksOffered,
      selectedColor: trays.colour,
      vaultLinkLabel: trays.vaultLinkLabel,
      canPaste: clipboard.hasContent,
      attachmentsAvailable: files.available,
    },
    extra: {
      // The chooser opens in every case; files chosen for the root or without an uploader are dropped.
      // The phone offers its attach sheet instead (camera, library, files, voice).
      chooseAttachments: () => (phone ? sheets.openAttach() : choosers.current?.chooseAttachments()),
      openNotes: ({ focusEditor }) => notes.openNotes(session.selectedId, focusEditor),
      saveNotes: () => notes.saveNotes(),
      chooseImage: () => choosers.current?.choosePicture(session.selectedId),
      ...trays.handlers,
      ...dialogs.handlers,
    },
    props,
    latest,
  });
  // Keys held for a text field that never opened go back through the editor's own handling.
  const { dispatchKey } = commands;
  useLayoutEffect(() => {
    dispatch.current = dispatchKey;
  }, [dispatchKey]);

  const menu = useNodeContextMenu({
    session,
    handlers: commands.handlers,
    state: commands.actionView,
    canPaste: clipboard.hasContent,
    select,
    setPictureSize: pictures.setPictureSize,
    removePicture: pictures.removePicture,
    openPictureSizes: () => setSizesOpen(true),
    duplicate: {
      copyAttachment: async (file, nodeId) =>
        (await latest.current.files?.onCopyNodeAttachment?.(file, nodeId)) ?? null,
      notify: (message) => showToast(message),
    },
  });
  // Escape closes the menu; the menu runs its rows through the handlers Escape belongs to.
  const { close: closeNodeMenu } = menu;
  useLayoutEffect(() => {
    closeMenu.current = closeNodeMenu;
  }, [closeNodeMenu]);

  const onViewChange = useCallback((next: View) => session.setView(next.pan.x, next.pan.y, next.zoom), [session]);
  const onToggleRootSide = useCallback((side: RootSide) => session.toggleRootSide(side), [session]);
  const onCommit = useCallback((outcome: CommandOutcome) => void session.apply(outcome), [session]);
  const onOpenVaultLink = props.vaultLinks?.onOpenVaultLink;
  const nodeHandlers = useMemo(
    () => ({
      onOpenWebLink: (url: string) => void openExternalLink(url),
      ...(onOpenVaultLink ? { onOpenVault: onOpenVaultLink } : {}),
      onOpenPicture,
    }),
    [onOpenVaultLink, onOpenPicture],
  );

  const { saving, error, message, autosaveBlocked } = props.save;
  // A failed save may be repeated from the button; unreadable content is only saved over after an edit.
  const retryable = Boolean(error) && !autosaveBlocked;
  const tree = session.tree;

  return (
    <div className="mm-root" ref={frame} {...frameAttributes(density, flags)}>
      <EditorTopBar
        phone={phone}
        title={props.title}
        version={props.version}
        save={{ saving, error, dirty: save.dirty, saveMsg: message, retryable, onSave: save.saveNow }}
        onBack={props.onBack}
        state={commands.actionView}
        handlers={commands.handlers}
        scheme={scheme}
        mac={props.mac}
        exporting={exporting}
        exportMenuOpen={exportMenuOpen}
        onExportMenuOpenChange={setExportMenuOpen}
        onOpenSettings={props.onOpenSettings}
        pickers={trays.anchors}
      />
      {searchBar.open && (
        <SearchBar
          query={searchBar.search.query}
          onQueryChange={searchBar.setQuery}
          matchCount={searchBar.search.matches.length}
          matchIndex={searchBar.search.index}
          onNext={searchBar.next}
          onPrevious={searchBar.previous}
          onClose={searchBar.close}
          inputRef={searchBar.fieldRef}
        />
      )}
      <div className="mm-canvas-area" ref={canvasArea}>
        {/* A phone keeps the canvas whole: its property sheet holds the colours and icons. */}
        {phone ? null : (
          <TrayFrame
            colour={trays.colour}
            icons={trays.icons}
            onColour={trays.chooseColour}
            onIcon={trays.chooseIcon}
          />
        )}
        <div
          className="mm-canvas-wrap"
          onDragOver={files.available ? pictures.onDragOver : files.onDragOver}
          onDragLeave={pictures.onDragLeave}
          onDrop={files.available ? pictures.onDrop : files.onDrop}
        >
          {/* Inside the canvas wrap, so it stays below the toolbar however many rows that takes. */}
          <div className="mm-save-status" role="status" aria-live="polite">
            {error ? (
              <span className="mm-save-status__error">{error}</span>
            ) : message || save.notice ? (
              <span className="mm-save-status__ok">{message ?? save.notice}</span>
            ) : null}
          </div>
          <MapCanvas
            ref={canvas}
            tree={tree}
            layout={layout}
            selectedId={session.selectedId}
            multiSelection={session.multiSelection}
            onSelectionChange={select}
            view={view}
            onViewChange={onViewChange}
            onCommit={onCommit}
            editing={text.editing}
            onEditingChange={text.onEditingChange}
            onEditFieldFocus={text.releaseTyping}
            onNodeContextMenu={menu.open}
            onCloseMenus={menu.close}
            onOpenPropertySheet={phoneSheets.openProps}
            focusSet={focusSet}
            hiddenSides={session.hiddenSides}
            onToggleRootSide={onToggleRootSide}
            documentKey={props.vaultId}
            nodeHandlers={nodeHandlers}
            onBackgroundClick={shortcuts.hideUnlessPinned}
            searchHits={searchBar.hits}
            renderNoteHover={notes.renderHover}
            sharperPicture={pictures.sharperPicture}
          />
          <CanvasBadges
            encryptingFiles={files.receivingNodeId !== null || pictures.receivingNodeId !== null}
            addingPicture={pictures.busy}
          />
          {sizesOpen && (
            <PictureSizesDialog
              sizes={session.imageSizes}
              onApply={pictures.setImageSizes}
              onClose={() => setSizesOpen(false)}
            />
          )}
          <ShortcutToast />
          {props.children}
        </div>
        {shortcuts.visible && (
          <ShortcutsPanel
            scheme={scheme}
            areaRef={canvasArea}
            onClose={shortcuts.close}
            offered={commands.offered}
            mac={props.mac}
          />
        )}
      </div>
      {flags.statusBarVisible && !phone && (
        <StatusBar
          tree={tree}
          layout={layout}
          selectedId={session.selectedId}
          multiCount={session.multiSelection.size}
          hint={statusHint(commands.offered)}
        />
      )}
      {phone && (
        <PhoneBottom
          session={session}
          view={commands.actionView}
          offered={commands.offered}
          onAction={commands.runAction}
          sheets={phoneSheets}
          onRecord={sheets.openRecording}
          editing={text.editing}
          onEditingChange={text.setEditing}
          beginTextEdit={(id) => canvas.current?.beginTextEdit(id)}
          endTextEdit={(how, typed) => canvas.current?.endTextEdit(how, typed)}
        />
      )}
      {menu.element}
      <FileChoosers
        ref={choosers}
        onAttachmentFiles={attachToSelected}
        onPictureFile={(file, nodeId) => void pictures.setPictureFromFile(nodeId ?? session.selectedId, file)}
      />
      {sheets.sheets}
      <AttachmentPreviewDialog
        state={preview.state}
        onDownload={() => void preview.download()}
        onClose={preview.close}
      />
      {trays.pickers}
      {dialogs.dialogs}
      <NotesPanel {...notes.panelProps} />
      {pictureDialog}
    </div>
  );
}
