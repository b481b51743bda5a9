// What the page gives the map editor, in a few groups: the title field, the
// save road, the version shown, the node files and the vault links. The
// rest are single operations of the frame and hooks for tests.
import type { ReactNode, Ref } from 'react';
import type { AttachmentContent } from '../../vault/attachments';
import type { StoredMapDocument } from '../../crypto';
import type { SaveOutcome } from '../../exchange/saving';
import type { ExportFormat } from '../../exchange/formats';
import type { MapDocument, MapEditorSession, NodeAttachment } from '../../map';
import type { VaultFilesTab } from '../../vault/files';
import type { VaultRecord } from '../../vault/backends';
import type { EditorActionHandlers } from '../actions';
import type { EditingState } from '../canvas';
import type { NodeAttachmentRefs } from '../page/attachmentMerge';

export interface LinkableVault {
  id: string;
  title: string;
  record?: VaultRecord;
}

/** The title field of the frame and its rename. */
export interface EditorTitle {
  text: string;
  onChange: (title: string) => void;
  /** The trimmed draft differs from the stored title: unsaved work too. */
  changed: boolean;
  onRename?: () => void;
  renaming?: boolean;
}

/** The page's save road and what the frame shows of it. */
export interface EditorSave {
  /** Stores the document under the title; answers whether it was stored. */
  onSave: (document: MapDocument, title: string) => Promise<boolean>;
  saving: boolean;
  message: string | null;
  error: string | null;
  /**
   * The initial document is what the vault stores now (not an older version
   * loaded for restoring): a save with nothing changed writes no version.
   */
  initialIsStored?: boolean;
  /** The content could not be read as a map: never save it by the autosave rule. */
  autosaveBlocked?: boolean;
}

/** The version shown in the frame and the version history. */
export interface EditorVersion {
  label: string;
  tooltip: string;
  /** When the shown version was saved (ISO time): the date on exported pictures. */
  savedAt?: string | null;
  onShowHistory?: () => void;
  historyOpen?: boolean;
}

/** The stored files of nodes; without `onNodeFileDrop` attaching is unavailable. */
export interface NodeFileOperations {
  /** Uploads files for a node (drop, file picker); answers the new entries, empty on failure. */
  onNodeFileDrop?: (nodeId: string, files: File[]) => Promise<NodeAttachment[]>;
  onOpenNodeAttachment?: (file: NodeAttachment) => Promise<unknown>;
  onFetchNodeAttachmentContent?: (file: NodeAttachment) => Promise<AttachmentContent | null>;
  onDeleteNodeAttachment?: (file: NodeAttachment) => Promise<void>;
  /** Copies a stored file for a copied node; nothing when the copy failed. */
  onCopyNodeAttachment?: (file: NodeAttachment, nodeId: string) => Promise<NodeAttachment | null>;
  onLoadNodeAttachmentPreview?: (file: NodeAttachment) => Promise<string | null>;
}

/** Links from a node to another vault; without `onRequestLinkableVaults` they are not offered. */
export interface VaultLinks {
  linkableVaults?: LinkableVault[];
  linkableVaultsLoading?: boolean;
  onRequestLinkableVaults?: () => void;
  onOpenVaultLink?: (vaultId: string) => void;
}

/** What the page may ask of the editor outside its own events (an automatic sign-out). */
export interface MapEditorHandle {
  /** Saves the way the save button does; answers whether the map ended stored. */
  save: () => Promise<boolean>;
  /** The document a save would store now. */
  storedDocument: () => MapDocument;
}

export interface MapEditorProps {
  vaultId: string;
  initialTree: StoredMapDocument;
  externalNodeAttachments: NodeAttachmentRefs;
  title: EditorTitle;
  save: EditorSave;
  version: EditorVersion;
  files?: NodeFileOperations;
  vaultLinks?: VaultLinks;
  onBack?: () => void;
  /** Opens the "Vault files" dialog on a tab; without it the dialog is not offered. */
  onOpenSecurePanel?: (tab: VaultFilesTab) => void;
  /** Writes the map in a format and saves it; the base name is the editor's own file name. */
  onExport?: (format: ExportFormat, baseName: string) => Promise<SaveOutcome>;
  /** Opens the settings on a tab (the toolbar's settings button). */
  onOpenSettings?: (tab: string) => void;
  /** Told whenever unsaved work starts or ends (edits, or a title not yet stored). */
  onPendingChange?: (pending: boolean) => void;
  handle?: Ref<MapEditorHandle>;
  /** Shows the shortcuts panel from the start (it also shows when pinned). */
  initialShowShortcuts?: boolean;
  /** Operations of editor features the page supplies; tests stand in for features not built yet. */
  actionHandlers?: EditorActionHandlers;
  /** Forces the Mac key names and modifiers on or off; by default they follow the platform. */
  mac?: boolean;
  /** Told of the document with the service's references merged in after every change, for tests. */
  onTreeChange?: (document: MapDocument) => void;
  /** Given the editor's session once it exists: the page, tests and benchmarks read its state. */
  onSession?: (session: MapEditorSession) => void;
  /** Told when an in-place text edit starts and ends, for tests that read it. */
  onEditingChange?: (editing: EditingState | null) => void;
  /** Shown over the canvas (the sync banner, the version panel). */
  children?: ReactNode;
}
