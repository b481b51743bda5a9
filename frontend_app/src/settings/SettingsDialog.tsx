import { useEffect, useState, type ReactNode } from 'react';
import { Bell, CircleHelp, Palette, PanelLeft, Star, Tag, User, X, type LucideIcon } from 'lucide-react';
import { useAuthStore, useModeStore, useThemeStore } from '../shell';
import { BrandTab } from '../sharing/publishing';
import { VaultLogo } from '../ui';
import { AccountTab } from './AccountTab';
import { AppearanceTab } from './AppearanceTab';
import { HelpTab } from './HelpTab';
import { InterfaceTab } from './InterfaceTab';
import { NotificationsTab } from './NotificationsTab';
import { openingTab, SERVICE_ONLY_TABS, type SettingsTabId } from './settingsRules';
import { WhatsNewTab } from './WhatsNewTab';
import './settings.css';

const TABS: readonly { id: SettingsTabId; label: string; Icon: LucideIcon }[] = [
  { id: 'account', label: 'Account', Icon: User },
  { id: 'notifications', label: 'Notifications', Icon: Bell },
  { id: 'brand', label: 'Brand', Icon: Tag },
  { id: 'appearance', label: 'Appearance', Icon: Palette },
  { id: 'interface', label: 'Interface', Icon: PanelLeft },
  { id: 'changelog', label: "What's New", Icon: Star },
  { id: 'help', label: 'Help', Icon: CircleHelp },
];

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  initialTab?: SettingsTabId;
}

function useServiceAccount(): boolean {
  const mode = useModeStore((s) => s.mode);
  const username = useAuthStore((s) => s.username);
  return mode !== 'local' && Boolean(username);
}

function ActiveTab({
  id,
  serviceAccount,
  onClose,
}: {
  id: SettingsTabId;
  serviceAccount: boolean;
  onClose: () => void;
}) {
  const theme = useThemeStore();
  const mode = useModeStore((s) => s.mode);
  switch (id) {
    case 'account':
      return <AccountTab serviceAccount={serviceAccount} onClose={onClose} />;
    case 'notifications':
      return <NotificationsTab />;
    case 'brand':
      return <BrandTab />;
    case 'appearance':
      return (
        <AppearanceTab
          mode={theme.mode}
          primaryColor={theme.primaryColor}
          canvasColor={theme.canvasColor}
          toggleMode={theme.toggleMode}
          setPrimaryColor={theme.setPrimaryColor}
          setCanvasColor={theme.setCanvasColor}
          autosaveMode={theme.autosaveMode}
          setAutosaveMode={theme.setAutosaveMode}
          showInstall={mode !== 'local'}
          showSyncedDefaults={serviceAccount}
        />
      );
    case 'interface':
      return <InterfaceTab />;
    case 'changelog':
      return <WhatsNewTab />;
    case 'help':
      return <HelpTab serviceAccount={serviceAccount} />;
  }
}

export function SettingsDialog({ open, onClose, initialTab = 'account' }: SettingsDialogProps) {
  const serviceAccount = useServiceAccount();
  const [active, setActive] = useState<SettingsTabId>(() => openingTab(initialTab, serviceAccount));

  // Each opening (or a change of what it opens on) starts on its tab, set while rendering.
  const [opening, setOpening] = useState({ open, initialTab, serviceAccount });
  if (opening.open !== open || opening.initialTab !== initialTab || opening.serviceAccount !== serviceAccount) {
    setOpening({ open, initialTab, serviceAccount });
    if (open) setActive(openingTab(initialTab, serviceAccount));
  }

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open, onClose]);

  if (!open) return null;
  const tabs = TABS.filter((tab) => serviceAccount || !SERVICE_ONLY_TABS.includes(tab.id));
  const current = tabs.find((tab) => tab.id === active) ?? tabs[0];
  let body: ReactNode = null;
  if (current) body = <ActiveTab key={current.id} id={current.id} serviceAccount={serviceAccount} onClose={onClose} />;

  return (
    <div className="cbn-settings-overlay" onClick={onClose}>
      <div
        className="cbn-settings-panel"
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        onClick={(event) => event.stopPropagation()}
      >
        <nav className="cbn-settings-tabs" aria-label="Settings sections">
          <div className="cbn-settings-brand">
            <VaultLogo size={24} />
            <strong>Cobaltnest</strong>
          </div>
          {tabs.map(({ id, label, Icon }) => (
            <button
              key={id}
              type="button"
              className={
                id === current?.id ? 'cbn-settings-tab-btn cbn-settings-tab-btn--active' : 'cbn-settings-tab-btn'
              }
              aria-current={id === current?.id ? 'page' : undefined}
              onClick={() => setActive(id)}
            >
              <Icon size={16} aria-hidden="true" />
              <span>{label}</span>
            </button>
          ))}
        </nav>
        <div className="cbn-settings-content">
          <header className="cbn-settings-header">
            <h2>{current?.label}</h2>
            <button type="button" className="cbn-icon-btn" title="Close" aria-label="Close" onClick={onClose}>
              <X size={18} />
            </button>
          </header>
          <div className="cbn-settings-body">{body}</div>
        </div>
      </div>
    </div>
  );
}
