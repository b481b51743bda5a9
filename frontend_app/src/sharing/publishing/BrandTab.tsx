// The "brand" tab of the settings hub: the logo and tagline that custom
// branding shows in the corner of published maps.
import { useCallback, useEffect, useRef, useState } from 'react';
import { publicationApi, type BrandRecord } from '../../api';
import { BRAND_TEXTS, TAGLINE_MAX } from './messages';
import { prepareBrandLogo } from './prepareBrandLogo';
import './publishing.css';

async function loadBrand(): Promise<{ b: BrandRecord; url: string | null }> {
  const b = await publicationApi.getBrand().catch(() => ({ has_logo: false, tagline: null }));
  const url = b.has_logo ? await publicationApi.getBrandLogoObjectUrl().catch(() => null) : null;
  return { b, url };
}

export function BrandTab() {
  const [brand, setBrand] = useState<BrandRecord>({ has_logo: false, tagline: null });
  const [logoUrl, setLogoUrl] = useState<string | null>(null);
  const [tagline, setTagline] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const successTimer = useRef<number | undefined>(undefined);

  const show = useCallback((b: BrandRecord, url: string | null) => {
    setBrand(b);
    setTagline(b.tagline ?? '');
    setLogoUrl((old) => {
      if (old) URL.revokeObjectURL(old);
      return url;
    });
  }, []);
  const reload = useCallback(async () => {
    const { b, url } = await loadBrand();
    show(b, url);
  }, [show]);
  useEffect(() => {
    void loadBrand().then(({ b, url }) => show(b, url));
    return () => window.clearTimeout(successTimer.current);
  }, [show]);

  const run = async (action: () => Promise<unknown>, done: string) => {
    setBusy(true);
    setError(null);
    setSuccess(null);
    try {
      await action();
      await reload();
      setSuccess(done);
      window.clearTimeout(successTimer.current);
      successTimer.current = window.setTimeout(() => setSuccess(null), 2500);
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : BRAND_TEXTS.failed);
    } finally {
      setBusy(false);
    }
  };

  const onFile = (file: File | undefined) => {
    if (picker.current) picker.current.value = '';
    if (!file) return;
    void run(async () => {
      const logo = await prepareBrandLogo(file);
      await publicationApi.uploadLogo(logo.bytes, logo.contentType);
    }, BRAND_TEXTS.logoUpdated);
  };

  const stored = brand.tagline ?? '';
  return (
    <div className="cbn-brand-tab" data-testid="brand-tab">
      <h2>{BRAND_TEXTS.heading}</h2>
      <p>{BRAND_TEXTS.intro}</p>
      {error ? <p className="cbn-brand-error">{error}</p> : null}
      {success ? <p className="cbn-brand-success">{success}</p> : null}
      <div>
        <div className="cbn-publish-subhead">{BRAND_TEXTS.logo}</div>
        <div className="cbn-brand-row">
          <div className="cbn-brand-logo-frame">
            {logoUrl ? <img src={logoUrl} alt={BRAND_TEXTS.yourLogo} /> : BRAND_TEXTS.noLogo}
          </div>
          <button type="button" disabled={busy} onClick={() => picker.current?.click()}>
            {brand.has_logo ? BRAND_TEXTS.replace : BRAND_TEXTS.upload}
          </button>
          {brand.has_logo ? (
            <button
              type="button"
              disabled={busy}
              onClick={() => void run(() => publicationApi.deleteLogo(), BRAND_TEXTS.logoRemoved)}
            >
              {BRAND_TEXTS.remove}
            </button>
          ) : null}
          <input
            ref={picker}
            type="file"
            hidden
            accept="image/png,image/jpeg,image/webp"
            onChange={(e) => onFile(e.target.files?.[0])}
          />
        </div>
        <p className="cbn-publish-hint">{BRAND_TEXTS.logoNote}</p>
      </div>
      <div>
        <div className="cbn-publish-subhead">{BRAND_TEXTS.tagline}</div>
        <div className="cbn-brand-row">
          <input
            type="text"
            value={tagline}
            placeholder={BRAND_TEXTS.taglinePlaceholder}
            onChange={(e) => setTagline(Array.from(e.target.value).slice(0, TAGLINE_MAX).join(''))}
          />
          <span className="cbn-publish-hint">
            {Array.from(tagline).length}/{TAGLINE_MAX}
          </span>
          <button
            type="button"
            disabled={busy || tagline === stored}
            onClick={() => void run(() => publicationApi.setTagline(tagline), BRAND_TEXTS.taglineSaved)}
          >
            {BRAND_TEXTS.save}
          </button>
        </div>
      </div>
      <div>
        <div className="cbn-publish-subhead">{BRAND_TEXTS.preview}</div>
        <div className="cbn-brand-stage">
          <span className="cbn-brand-stage-pill">{BRAND_TEXTS.previewPill}</span>
          <span className="cbn-brand-corner">
            {logoUrl ? <img src={logoUrl} alt="" /> : null}
            {stored ? <span>{stored}</span> : null}
            {!logoUrl && !stored ? BRAND_TEXTS.previewEmpty : null}
          </span>
        </div>
        <p className="cbn-publish-hint">{BRAND_TEXTS.previewNote}</p>
      </div>
    </div>
  );
}
