import { ArrowLeft, Download, Ellipsis, Moon, Sun } from 'lucide-react';
import { useEffect, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { isMacPlatform, useDensityFlags, useInterfaceStore, useThemeStore } from '../../shell';
import {
  runEditorAction,
  TOOLBAR_GROUPS,
  toolbarActions,
  type ActionView,
  type EditorAction,
  type EditorActionHandlers,
  type EditorKeyAction,
  type RibbonTab,
} from '../actions';
import type { KeyScheme } from '../keyboard';
import { ExportMenu, type ExportFormatEntry } from './ExportMenu';
import { TEXT, TIP } from './messages';
import { OverflowMenu } from './OverflowMenu';
import { SaveButton } from './SaveButton';
import type { SaveStatus } from './saveButtonState';
import { SettingsButton } from './SettingsButton';
import { keepFocus, ToolbarButton } from './ToolbarButton';
import '../styles/editor.css';
import './toolbar.css';

export type { RibbonTab };

export const RIBBON_TABS: ReadonlyArray<readonly [RibbonTab, string]> = [
  ['home', 'Home'],
  ['insert', 'Insert'],
  ['view', 'View'],
  ['export', 'Export'],
];

/** What the toolbar shows of the editor's state. */
export type ToolbarState = Omit<ActionView, 'mac' | 'historyOpen'>;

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

// One element per icon, kept: the toolbar is drawn again at every edit, and
// an element it already drew is not drawn again.
const iconElements = new Map<EditorAction['icon'], ReactElement>();
const icon = (Icon: EditorAction['icon']): ReactElement => {
  let element = iconElements.get(Icon);
  if (!element) {
    element = <Icon className="mm-tb-icon" aria-hidden />;
    iconElements.set(Icon, element);
  }
  return element;
};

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

  const view: ActionView = { ...state, mac, historyOpen: Boolean(historyOpen) };
  const themeButton: ButtonSpec = {
    id: 'theme',
    icon: icon(themeMode === 'dark' ? Sun : Moon),
    label: 'Theme',
    title: themeMode === 'dark' ? TIP.themeToLight : TIP.themeToDark,
    run: toggleTheme,
  };
  const exporting = props.exporting && props.exporting.formats.length > 0 ? props.exporting : null;
  const slots = { colourPicker: props.colourPicker, iconPicker: props.iconPicker };

  /** An action's button, or null when the editor cannot run it in this state. */
  const actionButton = (entry: EditorAction): ButtonSpec | null => {
    const placement = entry.surfaces?.toolbar;
    const action = entry.perform(view);
    if (!placement || !action) return null;
    const badge = placement.badge?.(view) ?? 0;
    return {
      id: entry.id,
      icon: placement.swatch ? (
        <span
          className="mm-tb-icon mm-colour-swatch"
          style={{ background: state.selectedColor ?? 'transparent' }}
          aria-hidden
        />
      ) : (
        icon(entry.icon)
      ),
      label: placement.label,
      title: typeof placement.title === 'function' ? placement.title(view) : placement.title,
      action,
      disabled: entry.enabled ? !entry.enabled(view) : undefined,
      active: entry.active?.(view),
      danger: placement.danger,
      accent: placement.accent?.(view),
      essential: placement.essential,
      hint: placement.keyHint?.(mac),
      tour: placement.tour,
      badge: badge > 0 ? <span className="mm-tb-badge">{badge}</span> : undefined,
      after: placement.slot ? slots[placement.slot] : undefined,
    };
  };

  // The export menu belongs to the toolbar, not to an editor action.
  const exportButton: ButtonSpec | null = exporting
    ? {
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
      }
    : null;

  const groups: GroupSpec[] = TOOLBAR_GROUPS.map(({ group, tab: groupTab }) => ({
    label: group,
    tab: groupTab,
    buttons: [
      ...toolbarActions
        .filter((entry) => entry.surfaces?.toolbar?.group === group)
        .map(actionButton)
        .filter((b): b is ButtonSpec => b !== null),
      ...(group === 'Export' && exportButton ? [exportButton] : []),
    ],
  }));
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
                    state={view}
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
