import { useEffect, useState } from 'react';
import { isDesktopShell, isInstalledApp, readLocalItem } from '../../shell';

export const INSTALL_DISMISSED_KEY = 'cobaltnest-pwa-install-dismissed-v1';

interface InstallOffer extends Event {
  prompt: () => Promise<void>;
  userChoice: Promise<{ outcome: 'accepted' | 'dismissed' }>;
}

/** Safari on an iPhone, iPad or iPod, not one of the other iOS browsers. */
export function isIosSafari(userAgent: string): boolean {
  return /iPhone|iPad|iPod/.test(userAgent) && /Safari/.test(userAgent) && !/CriOS|FxiOS|EdgiOS|OPiOS/.test(userAgent);
}

export function InstallAppButton({ className = '' }: { className?: string }) {
  const desktop = isDesktopShell();
  const [installed, setInstalled] = useState(() => !desktop && isInstalledApp());
  const [dismissed, setDismissed] = useState(() => readLocalItem(INSTALL_DISMISSED_KEY) === '1');
  const [offer, setOffer] = useState<InstallOffer | null>(null);
  const [hint, setHint] = useState(false);

  useEffect(() => {
    if (desktop) return;
    const onOffer = (event: Event) => {
      event.preventDefault();
      setOffer(event as InstallOffer);
    };
    const onInstalled = () => {
      setInstalled(true);
      setOffer(null);
      setHint(false);
    };
    const standalone = window.matchMedia?.('(display-mode: standalone)');
    const onDisplay = (event: MediaQueryListEvent) => {
      if (event.matches) setInstalled(true);
    };
    window.addEventListener('beforeinstallprompt', onOffer);
    window.addEventListener('appinstalled', onInstalled);
    standalone?.addEventListener?.('change', onDisplay);
    return () => {
      window.removeEventListener('beforeinstallprompt', onOffer);
      window.removeEventListener('appinstalled', onInstalled);
      standalone?.removeEventListener?.('change', onDisplay);
    };
  }, [desktop]);

  if (desktop || installed || dismissed) return null;

  const install = async () => {
    if (!offer) {
      setHint((v) => !v);
      return;
    }
    const kept = offer;
    setOffer(null);
    await kept.prompt();
    const choice = await kept.userChoice;
    if (choice.outcome === 'accepted') setInstalled(true);
    else {
      try {
        localStorage.setItem(INSTALL_DISMISSED_KEY, '1');
      } catch {
        // The button still hides until the page is reloaded.
      }
      setDismissed(true);
    }
  };

  return (
    <div className={`cbn-install ${className}`.trim()}>
      <button
        type="button"
        className="cbn-btn cbn-btn--primary cbn-btn--block"
        title="Install the web app on this device"
        onClick={() => void install()}
      >
        Install app
      </button>
      {hint ? (
        <p className="cbn-install__hint">
          {isIosSafari(navigator.userAgent)
            ? 'In Safari: Share -> Add to Home Screen'
            : 'If no prompt appears, use your browser menu and choose Install app.'}
        </p>
      ) : null}
    </div>
  );
}
