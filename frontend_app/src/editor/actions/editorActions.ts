// The editor's actions, one object each (the shape is in placement.ts). The
// key handler's main rows, the toolbar in every density, the overflow menu,
// the shortcuts panel, the Command-key fallback and the status bar's hint
// are all generated from this one table; an action whose operation the
// editor does not offer shows nowhere and its keys stay the browser's.
//
// Adding an action: one object below, in the shortcuts panel's order. Give
// it `keys` for the key rows that run it (tests that do not overlap another
// action's), and a `surfaces` entry per place it shows (toolbar group and
// order, menu entry). Its operation is a case of EditorKeyAction that the
// editor's handlers serve.
import {
  ArrowLeft,
  ArrowLeftToLine,
  CalendarDays,
  ClipboardPaste,
  Copy,
  FoldVertical,
  Focus,
  FolderLock,
  Gauge,
  Globe,
  History,
  House,
  Image,
  Keyboard,
  Link2,
  ListPlus,
  LocateFixed,
  Maximize,
  Network,
  NotebookPen,
  Palette,
  PanelLeft,
  PanelTop,
  Paperclip,
  PencilLine,
  Redo2,
  RotateCcw,
  Save,
  Scissors,
  Search,
  Share2,
  Smile,
  SquareCheck,
  StickyNote,
  Tags,
  Trash2,
  Undo2,
  Upload,
  WandSparkles,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import { ZOOM_STEP } from '../canvas/constants';
import type { EditorActionHandlers, EditorKeyAction } from './editorKeyAction';
import { copyMod, ctrlLike, letter, lower, mod, named, plain, row } from './keyRows';
import {
  ACTION_TIP,
  copyKey,
  cutKey,
  focusToast,
  MENU_TEXT as T,
  notesTip,
  pasteKey,
  PHONE_TEXT as P,
  TOAST,
} from './messages';
import type { ActionGroup, ActionState, ActionView, EditorAction } from './placement';

export const ACTION_GROUPS: readonly ActionGroup[] = ['Nodes', 'Format', 'View', 'Edit', 'Find', 'File'];

const always = (action: EditorKeyAction) => () => action;

// Control (Command on a Mac) with a digit, by the key or the physical key:
// shown in the panel, so it acts here rather than in the browser (Ctrl+0
// would reset the page zoom).
const modDigit = (digit: string, shift: boolean, label: string) =>
  row(
    (e, c) =>
      copyMod(e, c) && !e.altKey && e.shiftKey === shift && (e.code === `Digit${digit}` || (!shift && e.key === digit)),
    (c) => `${c.isMac ? '⌘' : 'Ctrl+'}${shift ? (c.isMac ? '⇧' : 'Shift+') : ''}${digit} — ${label}`,
  );
const rootAlone = (v: ActionView) => v.rootSelected && !v.multiSelection;

function freeze(action: EditorAction): EditorAction {
  return Object.freeze({
    ...action,
    freemind: Object.freeze([...action.freemind]),
    mac: Object.freeze([...action.mac]),
  });
}

/** Every action, in the shortcuts panel's order. */
export const editorActions: readonly EditorAction[] = Object.freeze(
  (
    [
      {
        id: 'node.addChild',
        label: 'Add child',
        group: 'Nodes',
        freemind: ['Tab', 'Insert'],
        mac: ['Tab'],
        icon: Network,
        perform: always({ type: 'addChild', side: null }),
        keys: [row((e) => e.key === 'Tab' && !e.shiftKey, TOAST.addChild), named('Insert', TOAST.insertChild)],
        hint: 'Tab=child',
        surfaces: {
          contextMenu: { order: 110, label: T.addChild, keyHint: 'Tab' },
          phoneBar: { order: 20, label: P.add, title: P.addTip, tour: 'add-child' },
          toolbar: {
            group: 'Node',
            order: 10,
            label: 'Child',
            title: ACTION_TIP.child,
            essential: true,
            tour: 'add-child',
          },
        },
      },
      {
        id: 'node.addLeftChild',
        label: 'Add left child (root)',
        group: 'Nodes',
        freemind: ['Shift+Tab'],
        mac: ['Shift+Tab'],
        icon: ArrowLeftToLine,
        perform: (s) => ({ type: 'addChild', side: s.rootSelected ? 'left' : null }),
        keys: [
          row(
            (e) => e.key === 'Tab' && e.shiftKey,
            (c) => (c.rootSelected ? TOAST.addLeftChild : TOAST.addChild),
          ),
        ],
        surfaces: { contextMenu: { order: 120, label: T.addLeftChild, keyHint: '⇧Tab', shown: (n) => n.root } },
      },
      {
        id: 'node.addSibling',
        label: 'Add sibling',
        group: 'Nodes',
        freemind: ['Enter'],
        mac: ['Enter'],
        icon: ListPlus,
        perform: always({ type: 'addSibling' }),
        enabled: (v) => !v.rootSelected,
        keys: [row((e) => e.key === 'Enter' && plain(e), TOAST.addSibling)],
        hint: 'Enter=sibling',
        surfaces: {
          contextMenu: { order: 130, label: T.addSibling, keyHint: 'Enter', shown: (n) => !n.root },
          toolbar: { group: 'Node', order: 20, label: 'Sibling', title: ACTION_TIP.sibling, essential: true },
        },
      },
      {
        id: 'node.delete',
        label: 'Delete node',
        group: 'Nodes',
        freemind: ['Delete', 'Backspace'],
        mac: ['Delete', 'Backspace'],
        icon: Trash2,
        perform: (s) => ({ type: s.multiSelection ? 'deleteSelection' : 'deleteNode' }),
        enabled: (v) => !rootAlone(v),
        keys: [row((e) => e.key === 'Delete' || e.key === 'Backspace', TOAST.deleteNode)],
        surfaces: {
          contextMenu: { order: 500, label: T.delete, keyHint: 'Del', shown: (n) => !n.root, danger: true },
          phoneBar: { order: 30, label: P.delete, title: P.deleteTip, danger: true },
          toolbar: {
            group: 'Node',
            order: 30,
            label: 'Delete',
            title: ACTION_TIP.delete,
            essential: true,
            danger: true,
          },
        },
      },
      {
        id: 'node.rename',
        label: 'Rename',
        group: 'Nodes',
        freemind: ['F2'],
        mac: ['Mod+Enter'],
        icon: PencilLine,
        perform: always({ type: 'beginTextEdit' }),
        keys: [named('F2', TOAST.rename)],
        hint: 'F2=rename',
        surfaces: { contextMenu: { order: 100, label: T.rename, keyHint: 'F2' } },
      },
      {
        id: 'node.notesToggle',
        label: 'Notes',
        group: 'Nodes',
        freemind: ['F3'],
        mac: ['Mod+Shift+KeyK'],
        icon: StickyNote,
        perform: always({ type: 'openNotes', focusEditor: false }),
        keys: [named('F3', TOAST.notes)],
        surfaces: {
          contextMenu: { order: 210, label: T.note, keyHint: 'F3', testId: 'context-notes' },
          phoneSheet: { page: 0, order: 10, label: P.notes, title: P.notesTip, closes: true },
          toolbar: {
            group: 'Content',
            order: 10,
            label: 'Notes',
            title: (v) => notesTip(v.fileCount, v.fileNames),
            essential: true,
            badge: (v) => v.fileCount,
          },
        },
      },
      {
        id: 'node.notesOpen',
        label: 'Edit notes',
        group: 'Nodes',
        freemind: ['Mod+E'],
        mac: ['Mod+E'],
        icon: NotebookPen,
        perform: always({ type: 'openNotes', focusEditor: true }),
        keys: [row((e) => mod(e) && lower(e) === 'e', TOAST.editNotes)],
      },
      {
        id: 'node.addImage',
        label: 'Add image',
        group: 'Nodes',
        freemind: ['Alt+KeyK'],
        mac: ['Alt+KeyK'],
        icon: Image,
        perform: always({ type: 'chooseImage' }),
        // The physical key, whatever character it produces.
        keys: [row((e) => e.altKey && e.code === 'KeyK', TOAST.addImage)],
        hint: 'Alt+K=image',
        surfaces: {
          contextMenu: {
            order: 250,
            label: (n) => (n.hasPicture ? T.replaceImage : T.addImage),
            keyHint: 'Alt+K',
            testId: 'context-add-image',
          },
          toolbar: { group: 'Files', order: 10, label: 'Image', title: (v) => ACTION_TIP.image(v.mac) },
          overflow: { label: 'Image', order: 140 },
        },
      },
      {
        id: 'node.attachFile',
        label: 'Attach encrypted file',
        group: 'Nodes',
        freemind: ['F6'],
        mac: ['Mod+O'],
        icon: Paperclip,
        perform: always({ type: 'chooseAttachments' }),
        enabled: (v) => v.attachmentsAvailable && !v.rootSelected,
        keys: [named('F6', TOAST.attachFile)],
        hint: 'F6=attach file',
        surfaces: {
          phoneSheet: { page: 0, order: 30, label: P.files, title: P.filesTip, closes: true },
          toolbar: { group: 'Files', order: 20, label: 'Attach', title: ACTION_TIP.attach },
          overflow: { label: 'Attach file', order: 150 },
        },
      },
      {
        id: 'node.linkVault',
        label: 'Link to a vault',
        group: 'Nodes',
        freemind: ['Mod+K'],
        mac: ['Mod+K'],
        icon: Link2,
        perform: (s) => (s.vaultLinksOffered ? { type: 'openVaultLink' } : null),
        active: (v) => v.vaultLinkLabel !== null,
        // On a Mac, Command+Shift+K is the notes key the panel shows; the Command fallback serves it.
        keys: [row((e, c) => mod(e) && lower(e) === 'k' && !(c.isMac && e.metaKey && e.shiftKey))],
        surfaces: {
          contextMenu: {
            order: 220,
            label: (n) => (n.vaultLinked ? T.changeVaultLink : T.linkVault),
            keyHint: 'Ctrl+K',
            testId: 'context-link-vault',
          },
          toolbar: {
            group: 'Links',
            order: 10,
            label: 'Link',
            title: (v) => (v.vaultLinkLabel !== null ? ACTION_TIP.linkTo(v.vaultLinkLabel) : ACTION_TIP.linkNew),
          },
          overflow: { label: 'Link to vault', order: 160 },
        },
      },
      {
        id: 'node.fold',
        label: 'Fold / Unfold',
        group: 'Nodes',
        freemind: ['Space'],
        mac: ['Space'],
        icon: FoldVertical,
        perform: (s) => ({ type: 'toggleFold', selection: s.multiSelection }),
        keys: [named(' ', TOAST.fold)],
        hint: 'Space=fold',
        surfaces: {
          contextMenu: {
            order: 200,
            label: (n) => (n.collapsed ? T.expand : T.collapse),
            keyHint: 'Space',
            shown: (n) => n.hasChildren,
          },
        },
      },
      {
        id: 'node.resetPosition',
        label: 'Reset position',
        group: 'Nodes',
        freemind: ['R'],
        mac: ['R'],
        icon: LocateFixed,
        perform: (s) => ({ type: 'resetPosition', selection: s.multiSelection }),
        keys: [letter('r', TOAST.resetPosition)],
        surfaces: { contextMenu: { order: 460, label: T.resetPosition, keyHint: 'R' } },
      },
      {
        id: 'node.resetAllPositions',
        label: 'Reset all positions',
        group: 'Nodes',
        freemind: ['Mod+Shift+R'],
        mac: ['Mod+Shift+R'],
        icon: RotateCcw,
        perform: always({ type: 'resetAllPositions' }),
        keys: [row((e, c) => ctrlLike(e, c) && e.shiftKey && lower(e) === 'r', TOAST.resetAllPositions)],
      },
      {
        id: 'node.autoAlign',
        label: 'Auto-align subtree',
        group: 'Nodes',
        freemind: ['A'],
        mac: ['A'],
        icon: WandSparkles,
        perform: always({ type: 'autoAlign' }),
        keys: [letter('a', (c) => (c.rootSelected ? TOAST.autoAlignAll : TOAST.autoAlignSubtree))],
        surfaces: {
          contextMenu: { order: 470, label: T.autoAlign, keyHint: 'A' },
          toolbar: {
            group: 'View',
            order: 40,
            label: 'Align',
            title: (v) => (v.rootSelected ? ACTION_TIP.alignAll : ACTION_TIP.alignSubtree),
          },
          overflow: { label: 'Auto-align', order: 100 },
        },
      },
      {
        id: 'node.colour',
        label: 'Colour picker',
        group: 'Format',
        freemind: ['F4'],
        mac: ['B'],
        icon: Palette,
        perform: always({ type: 'toggleColourPicker' }),
        keys: [named('F4', TOAST.colour)],
        surfaces: {
          toolbar: {
            group: 'Format',
            order: 30,
            label: 'Colour',
            title: ACTION_TIP.colour,
            swatch: true,
            slot: 'colourPicker',
          },
          overflow: { label: 'Colour', order: 30 },
        },
      },
      {
        id: 'node.icons',
        label: 'Icons',
        group: 'Format',
        freemind: ['I'],
        mac: ['I'],
        icon: Smile,
        perform: always({ type: 'toggleIconPicker' }),
        keys: [letter('i', TOAST.icons)],
        hint: 'I=icon',
        surfaces: {
          contextMenu: { order: 300, label: T.icon, keyHint: 'I' },
          phoneSheet: { page: 1, order: 30, label: P.icons, title: P.iconsTip, closes: true },
          toolbar: { group: 'Format', order: 40, label: 'Icons', title: ACTION_TIP.icons, slot: 'iconPicker' },
          overflow: { label: 'Icons', order: 40 },
        },
      },
      {
        id: 'node.checkbox',
        label: 'Checkbox',
        group: 'Format',
        freemind: ['C'],
        mac: ['C'],
        icon: SquareCheck,
        perform: always({ type: 'cycleCheckbox' }),
        keys: [letter('c', TOAST.checkbox)],
        hint: 'C=check',
        surfaces: {
          contextMenu: {
            order: 310,
            label: (n) => (n.checked === null ? T.addCheckbox : n.checked ? T.uncheck : T.check),
            keyHint: 'C',
          },
          phoneSheet: {
            page: 1,
            order: 20,
            label: (v) => (v.selectedChecked ? P.checked : P.unchecked),
            title: P.checkboxTip,
          },
          toolbar: { group: 'Format', order: 10, label: 'Checkbox', title: ACTION_TIP.checkbox },
          overflow: { label: 'Checkbox', order: 10 },
        },
      },
      {
        id: 'node.progress',
        label: 'Progress',
        group: 'Format',
        freemind: ['P'],
        mac: ['P'],
        icon: Gauge,
        perform: always({ type: 'cycleProgress' }),
        keys: [letter('p', TOAST.progress)],
        hint: 'P=progress',
        surfaces: {
          toolbar: { group: 'Format', order: 20, label: 'Progress', title: ACTION_TIP.progress },
          overflow: { label: 'Progress', order: 20 },
        },
      },
      {
        id: 'node.dates',
        label: 'Dates',
        group: 'Format',
        freemind: ['D'],
        mac: ['D'],
        icon: CalendarDays,
        perform: always({ type: 'toggleDates' }),
        keys: [letter('d', TOAST.dates)],
        hint: 'D=date',
        surfaces: {
          contextMenu: { order: 340, label: T.datePlanning, keyHint: 'D' },
          phoneSheet: { page: 1, order: 10, label: P.date, title: P.dateTip, closes: true },
          toolbar: { group: 'Content', order: 20, label: 'Dates', title: ACTION_TIP.dates },
          overflow: { label: 'Dates', order: 50 },
        },
      },
      {
        id: 'node.url',
        label: 'URL',
        group: 'Format',
        freemind: ['U'],
        mac: ['U'],
        icon: Globe,
        perform: always({ type: 'toggleWebLinks' }),
        active: (v) => v.webLinksOpen,
        keys: [letter('u', TOAST.url)],
        surfaces: {
          contextMenu: { order: 240, label: T.addUrl, keyHint: 'U', testId: 'context-add-url' },
          toolbar: { group: 'Links', order: 20, label: 'URL', title: ACTION_TIP.url },
          overflow: { label: 'URL', order: 130 },
        },
      },
      {
        id: 'node.labels',
        label: 'Labels',
        group: 'Format',
        freemind: ['T'],
        mac: ['T'],
        icon: Tags,
        perform: always({ type: 'toggleLabels' }),
        active: (v) => v.labelsOpen,
        keys: [letter('t', TOAST.labels)],
        surfaces: {
          contextMenu: { order: 350, label: T.labels, keyHint: 'T' },
          phoneSheet: { page: 0, order: 20, label: P.labels, title: P.labelsTip, closes: true },
          toolbar: { group: 'Content', order: 30, label: 'Tags', title: ACTION_TIP.tags },
          overflow: { label: 'Tags', order: 60 },
        },
      },
      {
        id: 'view.root',
        label: 'Go to root',
        group: 'View',
        freemind: ['Home'],
        mac: ['H'],
        icon: House,
        perform: always({ type: 'selectRoot' }),
        keys: [named('Home', TOAST.root)],
      },
      {
        id: 'view.focusMode',
        label: 'Focus mode',
        group: 'View',
        freemind: ['F5', 'F'],
        mac: ['Mod+Shift+F'],
        icon: Focus,
        perform: always({ type: 'toggleFocusMode' }),
        active: (v) => v.focusMode,
        keys: [named('F5', (c) => focusToast('F5', c.focusMode)), letter('f', (c) => focusToast('F', c.focusMode))],
        surfaces: {
          toolbar: { group: 'View', order: 50, label: 'Focus', title: ACTION_TIP.focus },
          overflow: { label: 'Focus mode', order: 110 },
        },
      },
      {
        id: 'view.zoomIn',
        label: 'Zoom in',
        group: 'View',
        freemind: ['Plus'],
        mac: ['Mod+Plus'],
        icon: ZoomIn,
        perform: always({ type: 'zoom', delta: ZOOM_STEP }),
        keys: [named('+')],
        surfaces: {
          toolbar: { group: 'View', order: 10, label: 'Zoom in', title: ACTION_TIP.zoomIn },
          overflow: { label: 'Zoom in', order: 70 },
        },
      },
      {
        id: 'view.zoomOut',
        label: 'Zoom out',
        group: 'View',
        freemind: ['-'],
        mac: ['Mod+-'],
        icon: ZoomOut,
        perform: always({ type: 'zoom', delta: -ZOOM_STEP }),
        keys: [named('-')],
        surfaces: {
          toolbar: { group: 'View', order: 20, label: 'Zoom out', title: ACTION_TIP.zoomOut },
          overflow: { label: 'Zoom out', order: 80 },
        },
      },
      {
        id: 'view.zoomFit',
        label: 'Fit to window',
        group: 'View',
        freemind: ['Mod+0'],
        mac: ['Mod+Shift+*'],
        icon: Maximize,
        perform: always({ type: 'fitView' }),
        // Shown as the fit key, so it must not fall through to the browser's zoom reset.
        keys: [modDigit('0', false, 'Fit to window')],
        surfaces: {
          phoneBar: { order: 50, label: P.fit, title: P.fitTip },
          toolbar: { group: 'View', order: 30, label: 'Fit', title: ACTION_TIP.fit },
          overflow: { label: 'Fit view', order: 90 },
        },
      },
      {
        id: 'view.colourTray',
        label: 'Toggle colour tray',
        group: 'View',
        freemind: ['Mod+Shift+1'],
        mac: ['Mod+Shift+1'],
        icon: PanelTop,
        perform: always({ type: 'toggleColourTray' }),
        keys: [modDigit('1', true, 'Toggle colour tray')],
      },
      {
        id: 'view.iconTray',
        label: 'Toggle icon tray',
        group: 'View',
        freemind: ['Mod+Shift+2'],
        mac: ['Mod+Shift+2'],
        icon: PanelLeft,
        perform: always({ type: 'toggleIconTray' }),
        keys: [modDigit('2', true, 'Toggle icon tray')],
      },
      {
        id: 'edit.undo',
        label: 'Undo',
        group: 'Edit',
        freemind: ['F9', 'Mod+Z'],
        mac: ['Mod+Z'],
        icon: Undo2,
        perform: always({ type: 'undo' }),
        enabled: (v) => v.canUndo,
        // "z" in lower case exactly: Control+Shift+Z is redo.
        keys: [row((e, c) => e.key === 'F9' || (ctrlLike(e, c) && e.key === 'z' && !e.shiftKey), TOAST.undo)],
        surfaces: {
          toolbar: { group: 'Edit', order: 10, label: 'Undo', title: ACTION_TIP.undo, essential: true },
        },
      },
      {
        id: 'edit.redo',
        label: 'Redo',
        group: 'Edit',
        freemind: ['F10', 'Mod+Y', 'Mod+Shift+Z'],
        mac: ['Mod+Shift+Z'],
        icon: Redo2,
        perform: always({ type: 'redo' }),
        enabled: (v) => v.canRedo,
        keys: [
          row(
            (e, c) =>
              e.key === 'F10' ||
              (ctrlLike(e, c) && e.key === 'y') ||
              (ctrlLike(e, c) && e.shiftKey && lower(e) === 'z'),
            TOAST.redo,
          ),
        ],
        surfaces: {
          toolbar: { group: 'Edit', order: 20, label: 'Redo', title: ACTION_TIP.redo, essential: true },
        },
      },
      {
        id: 'edit.copy',
        label: 'Copy branch',
        group: 'Edit',
        freemind: ['Mod+C'],
        mac: ['Mod+C'],
        icon: Copy,
        perform: always({ type: 'copyBranches', cut: false }),
        // A text selection on the page keeps the browser's copy; the clipboard code shows its own toasts.
        keys: [row((e, c) => copyMod(e, c) && !e.shiftKey && !e.altKey && lower(e) === 'c' && !c.textSelected)],
        surfaces: {
          contextMenu: { order: 430, label: T.copy },
          toolbar: {
            group: 'Edit',
            order: 30,
            label: 'Copy',
            title: (v) => ACTION_TIP.copy(v.mac),
            keyHint: copyKey,
          },
        },
      },
      {
        id: 'edit.cut',
        label: 'Cut branch',
        group: 'Edit',
        freemind: ['Mod+X'],
        mac: ['Mod+X'],
        icon: Scissors,
        perform: always({ type: 'copyBranches', cut: true }),
        enabled: (v) => !rootAlone(v),
        keys: [row((e, c) => copyMod(e, c) && !e.shiftKey && !e.altKey && lower(e) === 'x' && !c.textSelected)],
        surfaces: {
          contextMenu: { order: 440, label: T.cut, shown: (n) => !n.root },
          toolbar: {
            group: 'Edit',
            order: 40,
            label: 'Cut',
            title: (v) => ACTION_TIP.cut(v.mac),
            keyHint: cutKey,
          },
        },
      },
      {
        id: 'edit.paste',
        label: 'Paste as child',
        group: 'Edit',
        freemind: ['Mod+V'],
        mac: ['Mod+V'],
        icon: ClipboardPaste,
        // The keys come as the browser's paste event, not as a key row.
        perform: always({ type: 'paste' }),
        enabled: (v) => v.canPaste,
        surfaces: {
          contextMenu: { order: 450, label: T.paste, shown: (n) => n.canPaste },
          toolbar: {
            group: 'Edit',
            order: 50,
            label: 'Paste',
            title: (v) => ACTION_TIP.paste(v.mac),
            keyHint: pasteKey,
          },
        },
      },
      {
        id: 'find.search',
        label: 'Search',
        group: 'Find',
        freemind: ['Mod+F'],
        mac: ['Mod+F'],
        icon: Search,
        perform: always({ type: 'openSearch' }),
        keys: [row((e, c) => ctrlLike(e, c) && e.key === 'f')],
        hint: 'Ctrl+F=search',
        surfaces: {
          toolbar: { group: 'View', order: 60, label: 'Search', title: ACTION_TIP.search, essential: true },
        },
      },
      {
        id: 'find.shortcuts',
        label: 'Shortcuts',
        group: 'Find',
        freemind: ['F1'],
        mac: ['Mod+/'],
        icon: Keyboard,
        perform: always({ type: 'toggleShortcuts' }),
        keys: [named('F1', TOAST.shortcuts)],
        surfaces: {
          toolbar: { group: 'View', order: 70, label: 'Shortcuts', title: ACTION_TIP.shortcuts },
          overflow: { label: 'Shortcuts', order: 120 },
        },
      },
      {
        id: 'file.save',
        label: 'Save',
        group: 'File',
        freemind: ['Mod+S'],
        mac: ['Mod+S'],
        icon: Save,
        // The page-level listener saves before any key row (also from text fields).
        perform: always({ type: 'saveMap' }),
      },
      {
        id: 'vault.files',
        label: 'Vault files',
        group: 'File',
        freemind: ['F7'],
        mac: ['Mod+Shift+O'],
        icon: FolderLock,
        perform: (s) => (s.vaultDialogOffered ? { type: 'openVaultFiles', tab: 'attachments' } : null),
        keys: [named('F7', TOAST.vaultFiles)],
        surfaces: { toolbar: { group: 'Vault', order: 10, label: 'Files', title: ACTION_TIP.files } },
      },
      {
        id: 'vault.shares',
        label: 'Share exports',
        group: 'File',
        freemind: ['F8'],
        mac: ['Mod+Shift+S'],
        icon: Share2,
        perform: (s) => (s.vaultDialogOffered ? { type: 'openVaultFiles', tab: 'shares' } : null),
        keys: [row((e) => e.key === 'F8' && !e.shiftKey, TOAST.shareExports)],
        surfaces: {
          phoneSheet: { page: 1, order: 40, label: P.share, title: P.shareTip, closes: true },
          toolbar: { group: 'Vault', order: 20, label: 'Share', title: ACTION_TIP.share },
        },
      },
      {
        id: 'vault.history',
        label: 'Version history',
        group: 'File',
        freemind: ['Mod+Shift+H'],
        mac: ['Mod+Shift+H'],
        icon: History,
        perform: always({ type: 'showHistory' }),
        active: (v) => v.historyOpen,
        keys: [
          row(
            (e, c) => copyMod(e, c) && e.shiftKey && !e.altKey && lower(e) === 'h',
            (c) => `${c.isMac ? '⌘⇧H' : 'Ctrl+Shift+H'} — Version history`,
          ),
        ],
        // The history has its own offer (not in local mode), apart from the vault dialog.
        surfaces: { toolbar: { group: 'Vault', order: 40, label: 'History', title: ACTION_TIP.history } },
      },
      {
        id: 'vault.publish',
        label: 'Publish',
        group: 'File',
        freemind: ['Shift+F8'],
        mac: ['Mod+Shift+P'],
        icon: Upload,
        perform: (s) => {
          if (!s.vaultDialogOffered) return null;
          return s.published && s.republishOffered ? { type: 'republish' } : { type: 'openVaultFiles', tab: 'publish' };
        },
        enabled: (v) => !v.publishBusy,
        keys: [
          row(
            (e) => e.key === 'F8' && e.shiftKey,
            (c) => (c.published && c.republishOffered ? TOAST.republishing : TOAST.publish),
          ),
        ],
        surfaces: {
          phoneSheet: {
            page: 1,
            order: 50,
            label: (v) => (v.published ? P.republish : P.publish),
            title: (v) => (v.published ? P.republishTip : P.publishTip),
            closes: true,
          },
          toolbar: {
            group: 'Vault',
            order: 30,
            label: 'Publish',
            title: (v) =>
              v.publishBusy ? ACTION_TIP.publishBusy : v.published ? ACTION_TIP.republish : ACTION_TIP.publish,
            accent: (v) => v.published,
          },
        },
      },
      {
        id: 'nav.back',
        label: 'Back to lobby',
        group: 'File',
        freemind: ['Alt+ArrowLeft'],
        mac: ['Mod+['],
        icon: ArrowLeft,
        perform: always({ type: 'back' }),
        // Alt with Left alone: with Shift it still extends the selection leftwards.
        keys: [
          row(
            (e) => plain(e) && e.altKey && !e.shiftKey && e.key === 'ArrowLeft',
            (c) => `${c.isMac ? '⌥' : 'Alt+'}← — Back to lobby`,
          ),
        ],
        surfaces: { phoneBar: { order: 10, label: P.back, title: P.backTip } },
      },
    ] satisfies EditorAction[]
  ).map(freeze),
);

const byId = new Map(editorActions.map((action) => [action.id, action]));

export function findEditorAction(id: string): EditorAction | undefined {
  return byId.get(id);
}

/** The actions with a button on the toolbar, in group order. */
export const toolbarActions: readonly EditorAction[] = editorActions
  .filter((a) => a.surfaces?.toolbar)
  .sort((x, y) => (x.surfaces?.toolbar?.order ?? 0) - (y.surfaces?.toolbar?.order ?? 0));

/** The node context menu's entries that run an action, in menu order. */
export const contextMenuActions: readonly EditorAction[] = editorActions
  .filter((a) => a.surfaces?.contextMenu)
  .sort((x, y) => (x.surfaces?.contextMenu?.order ?? 0) - (y.surfaces?.contextMenu?.order ?? 0));

/** The phone bottom bar's buttons that run an action, in bar order. */
export const phoneBarActions: readonly EditorAction[] = editorActions
  .filter((a) => a.surfaces?.phoneBar)
  .sort((x, y) => (x.surfaces?.phoneBar?.order ?? 0) - (y.surfaces?.phoneBar?.order ?? 0));

/** The phone property sheet's buttons, in page and button order. */
export const phoneSheetActions: readonly EditorAction[] = editorActions
  .filter((a) => a.surfaces?.phoneSheet)
  .sort((x, y) => {
    const a = x.surfaces?.phoneSheet;
    const b = y.surfaces?.phoneSheet;
    return (a?.page ?? 0) - (b?.page ?? 0) || (a?.order ?? 0) - (b?.order ?? 0);
  });

/** The lean toolbar's "More" menu, in order. */
export const overflowActions: readonly EditorAction[] = editorActions
  .filter((a) => a.surfaces?.overflow)
  .sort((x, y) => (x.surfaces?.overflow?.order ?? 0) - (y.surfaces?.overflow?.order ?? 0));

// The status bar's hint, in its fixed order; "Space=fold" sits between the file keys and the checkbox.
const HINT_ORDER = [
  'node.addChild',
  'node.addSibling',
  'node.rename',
  'node.attachFile',
  'node.addImage',
  'node.fold',
  'node.checkbox',
  'node.progress',
  'node.icons',
  'node.dates',
  'find.search',
];

/** A state in which every action that can be offered is: to ask whether the editor has its operation at all. */
const EVERYTHING: ActionState = {
  rootSelected: true,
  multiSelection: false,
  vaultLinksOffered: true,
  vaultDialogOffered: true,
  published: false,
  republishOffered: false,
};

/**
 * Whether the editor offers the action: it has an operation for what the
 * action asks. Absent operations belong to features not built into this
 * editor; their keys do nothing, so nothing may advertise them.
 */
export function actionOffered(id: string, handlers: EditorActionHandlers, state: ActionState = EVERYTHING): boolean {
  const action = byId.get(id)?.perform(state);
  return Boolean(action && handlers[action.type]);
}

/** The status bar's key hint, with only the keys the editor offers. */
export function statusHint(offered: (id: string) => boolean = () => true): string {
  return HINT_ORDER.filter(offered)
    .map((id) => byId.get(id)?.hint)
    .filter((h): h is string => Boolean(h))
    .join(' · ');
}

export type { ActionGroup, ActionState, EditorAction } from './placement';
