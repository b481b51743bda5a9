// The shape of an editor action and of the places it shows. An action is one
// object: what it is called, its icon, the keys the shortcuts panel shows,
// the key rows that run it, when it can act and where its buttons and menu
// entries sit. Every surface (keys, toolbar, overflow menu, shortcuts panel,
// and later the node context menu and the phone's bars) is generated from
// the table in editorActions.ts.
import type { LucideIcon } from 'lucide-react';
import type { EditorKeyAction } from './editorKeyAction';
import type { KeyRow } from './keyRows';

export type ActionGroup = 'Nodes' | 'Format' | 'View' | 'Edit' | 'Find' | 'File';

/** What choosing an action's operation depends on. */
export interface ActionState {
  rootSelected: boolean;
  /** The multi-selection is not empty. */
  multiSelection: boolean;
  vaultLinksOffered: boolean;
  vaultDialogOffered: boolean;
  published: boolean;
  republishOffered: boolean;
}

/** What a button or menu entry shows of the editor's state, beyond the operation. */
export interface ActionView extends ActionState {
  mac: boolean;
  canUndo: boolean;
  canRedo: boolean;
  /** A branch was copied or cut in this editor. */
  canPaste: boolean;
  focusMode: boolean;
  selectedColor: string | null;
  fileCount: number;
  fileNames: readonly string[];
  /** The selected node's vault link label, or null without a link. */
  vaultLinkLabel: string | null;
  labelsOpen: boolean;
  webLinksOpen: boolean;
  attachmentsAvailable: boolean;
  publishBusy: boolean;
  historyOpen: boolean;
  /** The selected node's checkbox (the phone sheet's caption); absent or null: none. */
  selectedChecked?: boolean | null;
}

export type RibbonTab = 'home' | 'insert' | 'view' | 'export';

export type ToolbarGroup = 'Edit' | 'Node' | 'Format' | 'Content' | 'Links' | 'View' | 'Files' | 'Vault' | 'Export';

/** The toolbar's command groups in order, each with the ribbon tab that shows it. */
export const TOOLBAR_GROUPS: ReadonlyArray<{ readonly group: ToolbarGroup; readonly tab: RibbonTab }> = [
  { group: 'Edit', tab: 'home' },
  { group: 'Node', tab: 'home' },
  { group: 'Format', tab: 'home' },
  { group: 'Content', tab: 'insert' },
  { group: 'Links', tab: 'insert' },
  { group: 'View', tab: 'view' },
  { group: 'Files', tab: 'insert' },
  { group: 'Vault', tab: 'export' },
  { group: 'Export', tab: 'export' },
];

/** An action's button on the desktop toolbar. */
export interface ToolbarPlacement {
  group: ToolbarGroup;
  /** Place within the group, smallest first; steps of 10 leave room for new buttons. */
  order: number;
  label: string;
  title: string | ((view: ActionView) => string);
  /** Shown in the lean density too. */
  essential?: boolean;
  danger?: boolean;
  /** Drawn in the accent colour. */
  accent?: (view: ActionView) => boolean;
  /** The shortcut hint under the label (when hints are on). */
  keyHint?: (mac: boolean) => string;
  /** A count shown as a badge on the button (none when 0). */
  badge?: (view: ActionView) => number;
  /** An onboarding tour target. */
  tour?: string;
  /** The button is a swatch of the selected node's colour instead of the icon. */
  swatch?: boolean;
  /** A popup the editor places under the button. */
  slot?: 'colourPicker' | 'iconPicker';
}

/** An action's entry in a menu. */
export interface MenuPlacement {
  label: string;
  /** Place in the menu, smallest first. */
  order: number;
}

/** What the node context menu knows of the right-clicked node. */
export interface MenuNodeFacts {
  root: boolean;
  hasChildren: boolean;
  collapsed: boolean;
  firstChild: boolean;
  lastChild: boolean;
  /** null: no checkbox. */
  checked: boolean | null;
  hasPicture: boolean;
  vaultLinked: boolean;
  /** A branch was copied or cut in this editor. */
  canPaste: boolean;
}

/** An action's entry in the node context menu. */
export interface ContextMenuPlacement {
  /** Place in the menu, smallest first; the hundreds are its section (a divider between sections). */
  order: number;
  label: string | ((node: MenuNodeFacts) => string);
  /** A fixed text at the right; it does not follow the keyboard scheme. */
  keyHint?: string;
  /** Shown only while it holds. */
  shown?: (node: MenuNodeFacts) => boolean;
  testId?: string;
  danger?: boolean;
}

/** An action's button on the phone's bottom bar. */
export interface PhoneBarPlacement {
  order: number;
  label: string;
  title: string;
  danger?: boolean;
  tour?: string;
}

/** An action's button on a page of the phone's property sheet. */
export interface PhoneSheetPlacement {
  /** 0: "Content", 1: "More". */
  page: 0 | 1;
  order: number;
  label: string | ((view: ActionView) => string);
  title: string | ((view: ActionView) => string);
  /** The sheet closes once the action has run. */
  closes?: boolean;
}

/** Where an action shows besides the shortcuts panel and the keys. */
export interface ActionSurfaces {
  toolbar?: ToolbarPlacement;
  /** The lean toolbar's "More" menu; the entry shows the action's keys. */
  overflow?: MenuPlacement;
  contextMenu?: ContextMenuPlacement;
  phoneBar?: PhoneBarPlacement;
  phoneSheet?: PhoneSheetPlacement;
}

export interface EditorAction {
  id: string;
  label: string;
  group: ActionGroup;
  /** The keys the shortcuts panel shows, per scheme. */
  freemind: readonly string[];
  mac: readonly string[];
  icon: LucideIcon;
  /** The operation in this state; null when the action is not offered now. */
  perform: (state: ActionState) => EditorKeyAction | null;
  /** Buttons and menu entries are disabled unless it holds (keys leave that to the operation). */
  enabled?: (view: ActionView) => boolean;
  /** Buttons are shown pressed while it holds. */
  active?: (view: ActionView) => boolean;
  /** The key handler's rows that run it. */
  keys?: readonly KeyRow[];
  /** Its piece of the status bar's key hint. */
  hint?: string;
  surfaces?: ActionSurfaces;
}
