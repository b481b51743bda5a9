import { useId } from 'react';

/** The emblem: a round vault door seen from the front. */
export function VaultLogo({ className, size = 32 }: { className?: string; size?: number }) {
  const id = useId().replace(/:/g, '');
  const rim = `cbn-rim-${id}`;
  const face = `cbn-face-${id}`;
  return (
    <svg className={className} width={size} height={size} viewBox="0 0 280 280" aria-hidden="true">
      <defs>
        <linearGradient id={rim} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#a78bfa" />
          <stop offset="1" stopColor="#5b21b6" />
        </linearGradient>
        <radialGradient id={face} cx="0.4" cy="0.35" r="0.75">
          <stop offset="0" stopColor="#7c3aed" />
          <stop offset="1" stopColor="#2e1065" />
        </radialGradient>
      </defs>
      <circle cx="140" cy="140" r="128" fill={`url(#${rim})`} />
      <circle cx="140" cy="140" r="121" fill="#3b0764" />
      <circle cx="140" cy="140" r="114" fill={`url(#${face})`} stroke="#8b5cf6" strokeWidth="3" />
      <circle cx="140" cy="140" r="107" fill="none" stroke="#6d28d9" strokeWidth="2" />
      <circle cx="140" cy="140" r="95" fill="none" stroke="#c4b5fd" strokeOpacity="0.15" strokeWidth="2" />
      <circle cx="140" cy="140" r="85" fill="none" stroke="#c4b5fd" strokeOpacity="0.1" strokeWidth="2" />
      <path
        d="M60 110 A 86 86 0 0 1 110 58"
        fill="none"
        stroke="#ffffff"
        strokeOpacity="0.18"
        strokeWidth="6"
        strokeLinecap="round"
      />
      <circle cx="140" cy="140" r="52" fill="none" stroke="#ddd6fe" strokeWidth="10" />
      <rect x="132" y="62" width="16" height="36" rx="5" fill="#ddd6fe" />
      <rect x="132" y="182" width="16" height="36" rx="5" fill="#ddd6fe" />
      <circle cx="140" cy="140" r="20" fill="#ede9fe" />
      <circle cx="140" cy="140" r="13" fill="#8b5cf6" />
      <circle cx="140" cy="140" r="7" fill="#4c1d95" />
      <circle cx="140" cy="140" r="3" fill="#ede9fe" />
      <circle cx="135" cy="134" r="2" fill="#ffffff" fillOpacity="0.8" />
    </svg>
  );
}

export function LogoWordmark({ className, size = 32 }: { className?: string; size?: number }) {
  return (
    <span className={['cbn-wordmark', className].filter(Boolean).join(' ')}>
      <VaultLogo size={size} />
      <span className="cbn-wordmark__name">Cobaltnest</span>
    </span>
  );
}

export function LogoBanner({ className }: { className?: string }) {
  return (
    <div className={['cbn-logo-banner', className].filter(Boolean).join(' ')}>
      <VaultLogo size={48} />
      <h1 className="cbn-logo-banner__name">Cobaltnest</h1>
      <p className="cbn-logo-banner__tagline">Private mind maps. Truly encrypted.</p>
    </div>
  );
}
