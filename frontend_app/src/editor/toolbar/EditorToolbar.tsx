import {
  ArrowLeft,
  CalendarDays,
  ClipboardPaste,
  Copy,
  Download,
  Ellipsis,
  Focus,
  FolderLock,
  Gauge,
  Globe,
  History,
  Image,
  Keyboard,
  Link2,
  ListPlus,
  Maximize,
  Moon,
  Network,
  Paperclip,
  Redo2,
  Scissors,
  Search,
  Share2,
  Smile,
  SquareCheck,
  StickyNote,
  Sun,
  Tags,
  Trash2,
  Undo2,
  Upload,
  WandSparkles,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { isMacPlatform, useDensityFlags, useInterfaceStore, useThemeStore } from '../../shell';
import { ZOOM_STEP } from '../canvas/constants';
import {
  runEditorAction,
  type CommandActionState,
  type EditorActionHandlers,
  type EditorKeyAction,
  type KeyScheme,
} from '../keyboard';
import { ExportMenu, type ExportFormatEntry } from './ExportMenu';
import { copyKey, cutKey, notesTip, pasteKey, TEXT, TIP } from './messages';
import { OverflowMenu } from './OverflowMenu';
import { SaveButton } from './SaveButton';
import type { SaveStatus } from './saveButtonState';
import { SettingsButton } from './SettingsButton';
import { keepFocus, ToolbarButton } from './ToolbarButton';
import '../styles/editor.css';
import './toolbar.css';

export type RibbonTab = 'home' | 'insert' | 'view' | 'export';

export const RIBBON_TABS: ReadonlyArray<readonly [RibbonTab, string]> = [
  ['home', 'Home'],
  ['insert', 'Insert'],
  ['view', 'View'],
  ['export', 'Export'],
];

/** What the toolbar shows of the editor's state. */
export interface ToolbarState {
  canUndo: boolean;
  canRedo: boolean;
  /** A branch was copied or cut in this editor. */
  canPaste: boolean;
  rootSelected: boolean;
  multiSelection: boolean;
  focusMode: boolean;
  selectedColor: string | null;
  fileCount: number;
  fileNames: readonly string[];
  /** The selected node's vault link label, or null without a link. */
  vaultLinkLabel: string | null;
  labelsOpen: boolean;
  webLinksOpen: boolean;
  vaultLinksOffered: boolean;
  vaultDialogOffered: boolean;
  attachmentsAvailable: boolean;
  published: boolean;
  publishBusy: boolean;
  republishOffered: boolean;
}

export interface ToolbarExport<F extends ExportFormatEntry = ExportFormatEntry> {
  formats: readonly F[];
  // A method, so that an export of a narrower format list is still one of these.
  onExportFormat(format: F): Promise<string | null | void> | string | null | void;
  onExportPng?: () => void;
  onExportPdf?: () => void;
}

export interface EditorToolbarProps {
  title: string;
  onTitleChange: (title: string) => void;
  versionLabel?: string | null;
  versionTooltip?: string | null;
  titleChanged?: boolean;
  onRenameTitle?: () => void;
  renamingTitle?: boolean;
  onBack?: () => void;
  save: SaveStatus & { onSave: () => void };
  state: ToolbarState;
  /** The editor's operations; a button whose operation is missing is not shown. */
  handlers: EditorActionHandlers;
  scheme: KeyScheme;
  mac?: boolean;
  exporting?: ToolbarExport;
  exportMenuOpen: boolean;
  onExportMenuOpenChange: (open: boolean) => void;
  historyOpen?: boolean;
  onOpenSettings?: (tab: string) => void;
  /** The open pickers, placed under their buttons. */
  colourPicker?: ReactNode;
  iconPicker?: ReactNode;
}

interface ButtonSpec {
  id: string;
  icon: ReactNode;
  label: string;
  title: string;
  action?: EditorKeyAction;
  run?: () => void;
  disabled?: boolean;
  active?: boolean;
  danger?: boolean;
  accent?: boolean;
  essential?: boolean;
  hint?: string;
  tour?: string;
  badge?: ReactNode;
  after?: ReactNode;
  className?: string;
}

interface GroupSpec {
  label: string;
  tab: RibbonTab | null;
  buttons: ButtonSpec[];
}

const icon = (Icon: typeof Undo2) => <Icon className="mm-tb-icon" aria-hidden />;

/** The desktop toolbar: navigation and title on the left, the command groups after them. */
export function EditorToolbar(props: EditorToolbarProps) {
  const { state, handlers, save } = props;
  const mac = props.mac ?? isMacPlatform;
  const flags = useDensityFlags();
  const preset = useInterfaceStore((s) => s.densityPreset);
  const themeMode = useThemeStore((s) => s.mode);
  const toggleTheme = useThemeStore((s) => s.toggleMode);
  const [tab, setTab] = useState<RibbonTab>('home');
  const [overflowOpen, setOverflowOpen] = useState(false);
  const exportButtonRef = useRef<HTMLSpanElement>(null);
  const large = preset === 'large';
  const lean = flags.toolbarMode === 'essentials';
  const { exportMenuOpen, onExportMenuOpenChange, historyOpen } = props;

  // Opening the version history closes the export menu.
  useEffect(() => {
    if (historyOpen && exportMenuOpen) onExportMenuOpenChange(false);
  }, [historyOpen, exportMenuOpen, onExportMenuOpenChange]);

  const commandState: CommandActionState = {
    rootSelected: state.rootSelected,
    multiSelection: state.multiSelection,
    vaultLinksOffered: state.vaultLinksOffered,
    vaultDialogOffered: state.vaultDialogOffered,
    published: state.published,
    republishOffered: state.republishOffered,
  };
  const rootAlone = state.rootSelected && !state.multiSelection;
  const themeButton: ButtonSpec = {
    id: 'theme',
    icon: icon(themeMode === 'dark' ? Sun : Moon),
    label: 'Theme',
    title: themeMode === 'dark' ? TIP.themeToLight : TIP.themeToDark,
    run: toggleTheme,
  };
  const exporting = props.exporting && props.exporting.formats.length > 0 ? props.exporting : null;

  const groups: GroupSpec[] = [
    {
      label: 'Edit',
      tab: 'home',
      buttons: [
        {
          id: 'undo',
          icon: icon(Undo2),
          label: 'Undo',
          title: TIP.undo,
          action: { type: 'undo' },
          essential: true,
          disabled: !state.canUndo,
        },
        {
          id: 'redo',
          icon: icon(Redo2),
          label: 'Redo',
          title: TIP.redo,
          action: { type: 'redo' },
          essential: true,
          disabled: !state.canRedo,
        },
        {
          id: 'copy',
          icon: icon(Copy),
          label: 'Copy',
          title: TIP.copy(mac),
          action: { type: 'copyBranches', cut: false },
          hint: copyKey(mac),
        },
        {
          id: 'cut',
          icon: icon(Scissors),
          label: 'Cut',
          title: TIP.cut(mac),
          action: { type: 'copyBranches', cut: true },
          hint: cutKey(mac),
          disabled: rootAlone,
        },
        {
          id: 'paste',
          icon: icon(ClipboardPaste),
          label: 'Paste',
          title: TIP.paste(mac),
          action: { type: 'paste' },
          hint: pasteKey(mac),
          disabled: !state.canPaste,
        },
      ],
    },
    {
      label: 'Node',
      tab: 'home',
      buttons: [
        {
          id: 'child',
          icon: icon(Network),
          label: 'Child',
          title: TIP.child,
          action: { type: 'addChild', side: null },
          essential: true,
          tour: 'add-child',
        },
        {
          id: 'sibling',
          icon: icon(ListPlus),
          label: 'Sibling',
          title: TIP.sibling,
          action: { type: 'addSibling' },
          essential: true,
          disabled: state.rootSelected,
        },
        {
          id: 'delete',
          icon: icon(Trash2),
          label: 'Delete',
          title: TIP.delete,
          action: { type: state.multiSelection ? 'deleteSelection' : 'deleteNode' },
          essential: true,
          danger: true,
          disabled: rootAlone,
        },
      ],
    },
    {
      label: 'Format',
      tab: 'home',
      buttons: [
        {
          id: 'checkbox',
          icon: icon(SquareCheck),
          label: 'Checkbox',
          title: TIP.checkbox,
          action: { type: 'cycleCheckbox' },
        },
        {
          id: 'progress',
          icon: icon(Gauge),
          label: 'Progress',
          title: TIP.progress,
          action: { type: 'cycleProgress' },
        },
        {
          id: 'colour',
          icon: (
            <span
              className="mm-tb-icon mm-colour-swatch"
              style={{ background: state.selectedColor ?? 'transparent' }}
              aria-hidden
            />
          ),
          label: 'Colour',
          title: TIP.colour,
          action: { type: 'toggleColourPicker' },
          after: props.colourPicker,
        },
        {
          id: 'icons',
          icon: icon(Smile),
          label: 'Icons',
          title: TIP.icons,
          action: { type: 'toggleIconPicker' },
          after: props.iconPicker,
        },
      ],
    },
    {
      label: 'Content',
      tab: 'insert',
      buttons: [
        {
          id: 'notes',
          icon: icon(StickyNote),
          label: 'Notes',
          title: notesTip(state.fileCount, state.fileNames),
          action: { type: 'openNotes', focusEditor: false },
          essential: true,
          badge: state.fileCount > 0 ? <span className="mm-tb-badge">{state.fileCount}</span> : undefined,
        },
        { id: 'dates', icon: icon(CalendarDays), label: 'Dates', title: TIP.dates, action: { type: 'toggleDates' } },
        {
          id: 'tags',
          icon: icon(Tags),
          label: 'Tags',
          title: TIP.tags,
          action: { type: 'toggleLabels' },
          active: state.labelsOpen,
        },
      ],
    },
    {
      label: 'Links',
      tab: 'insert',
      buttons: [
        ...(state.vaultLinksOffered
          ? [
              {
                id: 'link',
                icon: icon(Link2),
                label: 'Link',
                title: state.vaultLinkLabel !== null ? TIP.linkTo(state.vaultLinkLabel) : TIP.linkNew,
                action: { type: 'openVaultLink' },
                active: state.vaultLinkLabel !== null,
              } satisfies ButtonSpec,
            ]
          : []),
        {
          id: 'url',
          icon: icon(Globe),
          label: 'URL',
          title: TIP.url,
          action: { type: 'toggleWebLinks' },
          active: state.webLinksOpen,
        },
      ],
    },
    {
      label: 'View',
      tab: 'view',
      buttons: [
        {
          id: 'zoomIn',
          icon: icon(ZoomIn),
          label: 'Zoom in',
          title: TIP.zoomIn,
          action: { type: 'zoom', delta: ZOOM_STEP },
        },
        {
          id: 'zoomOut',
          icon: icon(ZoomOut),
          label: 'Zoom out',
          title: TIP.zoomOut,
          action: { type: 'zoom', delta: -ZOOM_STEP },
        },
        { id: 'fit', icon: icon(Maximize), label: 'Fit', title: TIP.fit, action: { type: 'fitView' } },
        {
          id: 'align',
          icon: icon(WandSparkles),
          label: 'Align',
          title: state.rootSelected ? TIP.alignAll : TIP.alignSubtree,
          action: { type: 'autoAlign' },
        },
        {
          id: 'focus',
          icon: icon(Focus),
          label: 'Focus',
          title: TIP.focus,
          action: { type: 'toggleFocusMode' },
          active: state.focusMode,
        },
        {
          id: 'search',
          icon: icon(Search),
          label: 'Search',
          title: TIP.search,
          action: { type: 'openSearch' },
          essential: true,
        },
        {
          id: 'shortcuts',
          icon: icon(Keyboard),
          label: 'Shortcuts',
          title: TIP.shortcuts,
          action: { type: 'toggleShortcuts' },
        },
      ],
    },
    {
      label: 'Files',
      tab: 'insert',
      buttons: [
        { id: 'image', icon: icon(Image), label: 'Image', title: TIP.image(mac), action: { type: 'chooseImage' } },
        {
          id: 'attach',
          icon: icon(Paperclip),
          label: 'Attach',
          title: TIP.attach,
          action: { type: 'chooseAttachments' },
          disabled: !state.attachmentsAvailable || state.rootSelected,
        },
      ],
    },
    {
      label: 'Vault',
      tab: 'export',
      buttons: [
        ...(state.vaultDialogOffered
          ? ([
              {
                id: 'files',
                icon: icon(FolderLock),
                label: 'Files',
                title: TIP.files,
                action: { type: 'openVaultFiles', tab: 'attachments' },
              },
              {
                id: 'share',
                icon: icon(Share2),
                label: 'Share',
                title: TIP.share,
                action: { type: 'openVaultFiles', tab: 'shares' },
              },
              {
                id: 'publish',
                icon: icon(Upload),
                label: 'Publish',
                title: state.publishBusy ? TIP.publishBusy : state.published ? TIP.republish : TIP.publish,
                action:
                  state.published && state.republishOffered
                    ? { type: 'republish' }
                    : { type: 'openVaultFiles', tab: 'publish' },
                disabled: state.publishBusy,
                accent: state.published,
              },
            ] satisfies ButtonSpec[])
          : []),
        // The history has its own offer (not in local mode), apart from the vault dialog.
        {
          id: 'history',
          icon: icon(History),
          label: 'History',
          title: TIP.history,
          action: { type: 'showHistory' },
          active: Boolean(historyOpen),
        },
      ],
    },
    {
      label: 'Export',
      tab: 'export',
      buttons: exporting
        ? [
            {
              id: 'export',
              icon: icon(Download),
              label: 'Export',
              title: TIP.export,
              run: () => onExportMenuOpenChange(!exportMenuOpen),
              active: exportMenuOpen,
              after: exportMenuOpen ? (
                <ExportMenu
                  formats={exporting.formats}
                  onExportFormat={exporting.onExportFormat}
                  onExportPng={exporting.onExportPng}
                  onExportPdf={exporting.onExportPdf}
                  onClose={() => onExportMenuOpenChange(false)}
                  anchorRef={exportButtonRef}
                />
              ) : undefined,
            },
          ]
        : [],
    },
  ];
  if (!large) groups.push({ label: 'Settings', tab: null, buttons: [themeButton] });

  const available = (b: ButtonSpec) =>
    b.run !== undefined || (b.action !== undefined && handlers[b.action.type] !== undefined);
  const shown = groups
    .filter((g) => !large || g.tab === tab)
    .map((g) => ({ ...g, buttons: g.buttons.filter((b) => available(b) && (!lean || b.essential)) }))
    .filter((g) => g.buttons.length > 0 || (g.label === 'Settings' && props.onOpenSettings && !lean));
  if (lean) {
    const settings = shown.find((g) => g.label === 'Settings');
    if (settings) shown.splice(shown.indexOf(settings), 1);
  }

  const renderButton = (b: ButtonSpec) => {
    const button = (
      <ToolbarButton
        key={b.id}
        icon={b.icon}
        label={b.label}
        title={b.title}
        disabled={b.disabled}
        active={b.active}
        danger={b.danger}
        accent={b.accent}
        hint={b.hint}
        tour={b.tour}
        badge={b.badge}
        showLabel={flags.toolbarLabels}
        showHint={flags.buttonShortcuts}
        onClick={() => {
          if (b.run) b.run();
          else if (b.action) runEditorAction(handlers, b.action);
        }}
      />
    );
    if (b.after === undefined) return button;
    return (
      <span key={b.id} className="mm-tb-anchor" ref={b.id === 'export' ? exportButtonRef : undefined}>
        {button}
        {b.after}
      </span>
    );
  };

  const settingsSmall = props.onOpenSettings ? <SettingsButton key="settings" onOpen={props.onOpenSettings} /> : null;

  return (
    <div className="mm-toolbar" role="toolbar" aria-label="Map editor">
      <div className={`mm-toolbar-nav${large ? ' mm-toolbar-nav--row' : ''}`}>
        <div className="mm-toolbar-nav-left">
          {props.onBack && (
            <ToolbarButton
              icon={icon(ArrowLeft)}
              label="Back"
              title={TIP.back}
              onClick={props.onBack}
              showLabel={flags.toolbarLabels}
              showHint={false}
            />
          )}
          <SaveButton {...save} showLabel={flags.toolbarLabels} />
        </div>
        <div className="mm-toolbar-title">
          <input
            className="mm-title-input"
            value={props.title}
            placeholder={TEXT.titlePlaceholder}
            aria-label="Vault title"
            onChange={(e) => props.onTitleChange(e.target.value)}
          />
          {props.versionLabel && (
            <span
              className={`mm-version-label${props.versionTooltip ? ' mm-version-label--tip' : ''}`}
              title={props.versionTooltip ?? undefined}
            >
              {props.versionLabel}
            </span>
          )}
          {props.titleChanged && props.onRenameTitle && (
            <button
              type="button"
              className="mm-btn mm-rename-btn"
              title={TIP.rename}
              disabled={props.renamingTitle}
              onMouseDown={keepFocus}
              onClick={props.onRenameTitle}
            >
              {props.renamingTitle ? TEXT.renameBusy : TEXT.rename}
            </button>
          )}
        </div>
        {large && (
          <div className="mm-toolbar-nav-right">
            {renderButton(themeButton)}
            {props.onOpenSettings && (
              <SettingsButton onOpen={props.onOpenSettings} toolbar showLabel={flags.toolbarLabels} />
            )}
          </div>
        )}
      </div>
      <div className="mm-toolbar-right">
        {large && (
          <div className="mm-ribbon-tabs" role="tablist">
            {RIBBON_TABS.map(([id, label]) => (
              <button
                key={id}
                type="button"
                role="tab"
                className="mm-ribbon-tab"
                aria-selected={tab === id}
                onMouseDown={keepFocus}
                onClick={() => setTab(id)}
              >
                {label}
              </button>
            ))}
          </div>
        )}
        {shown.map((g) => (
          <div key={g.label} className="mm-tb-group" role="group" aria-label={g.label}>
            <div className="mm-tb-group-buttons">
              {g.buttons.map(renderButton)}
              {g.label === 'Settings' && settingsSmall}
            </div>
            {large && <div className="mm-tb-group-label">{g.label}</div>}
          </div>
        ))}
        {lean && (
          <div className="mm-tb-group mm-tb-group--end">
            <div className="mm-tb-group-buttons">
              <span className="mm-tb-anchor">
                <ToolbarButton
                  icon={icon(Ellipsis)}
                  label="More"
                  title={TIP.more}
                  active={overflowOpen}
                  showLabel={flags.toolbarLabels}
                  showHint={false}
                  onClick={() => setOverflowOpen((v) => !v)}
                />
                {overflowOpen && (
                  <OverflowMenu
                    scheme={props.scheme}
                    mac={mac}
                    state={commandState}
                    handlers={handlers}
                    onClose={() => setOverflowOpen(false)}
                  />
                )}
              </span>
              {props.onOpenSettings && (
                <SettingsButton onOpen={props.onOpenSettings} toolbar showLabel={flags.toolbarLabels} />
              )}
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
