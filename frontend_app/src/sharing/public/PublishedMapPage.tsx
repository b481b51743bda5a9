// The public page of a published map, for anyone, signed in or not.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { copyText, embedAddress, embedSnippet, pageAddress, wholeByteSize } from '../../shared';
import { PUBLIC_TEXTS } from './messages';
import { PRODUCT_SITE_URL, reportAddress } from './productSite';
import { acceptPayload, countNodes, type AcceptedPayload } from './publicPayload';
import { PublicMindMapViewer } from './PublicMindMapViewer';
import { absoluteAddress, brandingOf, fetchPayload, fetchPublication, type Branding, type PublicPublication } from './publicFetch';
import { useReaderTheme } from './readerTheme';
import './public.css';

type State =
  | { kind: 'loading' }
  | { kind: 'unavailable'; message: string }
  | { kind: 'ready'; publication: PublicPublication; payload: AcceptedPayload };

class RefusedPayload extends Error {}

export interface PublishedMapPageProps {
  publishId: string;
  embed?: boolean;
}

function useNoIndex() {
  useEffect(() => {
    const meta = document.createElement('meta');
    meta.name = 'robots';
    meta.content = 'noindex';
    document.head.appendChild(meta);
    return () => meta.remove();
  }, []);
}

export function PublishedMapPage({ publishId, embed = false }: PublishedMapPageProps) {
  useNoIndex();
  const [state, setState] = useState<State>(() =>
    publishId ? { kind: 'loading' } : { kind: 'unavailable', message: PUBLIC_TEXTS.notPublished },
  );
  const [theme, setTheme] = useReaderTheme();
  // Another publication starts from its first state: set while rendering, not after.
  const [shownId, setShownId] = useState(publishId);
  if (shownId !== publishId) {
    setShownId(publishId);
    setState(publishId ? { kind: 'loading' } : { kind: 'unavailable', message: PUBLIC_TEXTS.notPublished });
  }

  useEffect(() => {
    if (!publishId) return;
    let live = true;
    (async () => {
      const publication = await fetchPublication(publishId);
      const payload = acceptPayload(await fetchPayload(publication));
      if (!payload) throw new RefusedPayload();
      return { publication, payload };
    })().then(
      ({ publication, payload }) => {
        if (live) setState({ kind: 'ready', publication, payload });
      },
      (e: unknown) => {
        if (!live) return;
        setState({
          kind: 'unavailable',
          message: e instanceof RefusedPayload ? PUBLIC_TEXTS.badFormat : PUBLIC_TEXTS.notPublished,
        });
      },
    );
    return () => {
      live = false;
    };
  }, [publishId]);

  const themeButton = (
    <button
      type="button"
      className="cbn-public-theme"
      data-viewer-control
      title={theme === 'dark' ? PUBLIC_TEXTS.toLight : PUBLIC_TEXTS.toDark}
      aria-label={theme === 'dark' ? PUBLIC_TEXTS.toLight : PUBLIC_TEXTS.toDark}
      onClick={() => setTheme(theme === 'dark' ? 'light' : 'dark')}
    >
      {theme === 'dark' ? '☀' : '☾'}
    </button>
  );

  if (state.kind === 'loading') {
    return <div className="cbn-public cbn-public-centre">{PUBLIC_TEXTS.loading}</div>;
  }
  if (state.kind === 'unavailable') {
    return (
      <div className="cbn-public cbn-public-centre" data-testid="public-unavailable">
        <h1>{PUBLIC_TEXTS.unavailableHeading}</h1>
        <p>{state.message || PUBLIC_TEXTS.notPublished}</p>
        <a href={PRODUCT_SITE_URL} target="_blank" rel="noopener noreferrer">
          {PUBLIC_TEXTS.about}
        </a>
      </div>
    );
  }

  const { publication, payload } = state;
  const branding = brandingOf(publication);
  if (embed) {
    return (
      <div className="cbn-public cbn-public-embed">
        <PublicMindMapViewer tree={payload.tree} className="cbn-public-embed-viewer" />
        {themeButton}
        <BrandCorner branding={branding} />
        {branding.mode === 'custom' ? <ReportLink id={publication.id} className="cbn-public-report-embed" /> : null}
      </div>
    );
  }
  return (
    <PageMode publication={publication} payload={payload} branding={branding} themeButton={themeButton} />
  );
}

function PageMode({
  publication,
  payload,
  branding,
  themeButton,
}: {
  publication: PublicPublication;
  payload: AcceptedPayload;
  branding: Branding;
  themeButton: ReactElement;
}) {
  const [copied, setCopied] = useState<'link' | 'embed' | null>(null);
  const [blocked, setBlocked] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);

  const copy = async (what: 'link' | 'embed') => {
    const origin = window.location.origin;
    const text = what === 'link' ? pageAddress(origin, publication.id) : embedSnippet(embedAddress(origin, publication.id));
    if (await copyText(text)) {
      setBlocked(false);
      setCopied(what);
      window.clearTimeout(timer.current);
      timer.current = window.setTimeout(() => setCopied(null), 2000);
    } else {
      setBlocked(true);
    }
  };

  const nodes = countNodes(payload.tree.root);
  const when = publication.published_at ? new Date(publication.published_at) : null;
  const whenText = when && !Number.isNaN(when.getTime()) ? when.toLocaleString() : PUBLIC_TEXTS.recently;
  const files = publication.attachments ?? [];
  return (
    <div className="cbn-public cbn-public-page">
      <header className="cbn-public-header">
        <div>
          <h1>{payload.title}</h1>
          <p className="cbn-public-meta">
            {PUBLIC_TEXTS.published}
            {whenText} · {nodes} {nodes === 1 ? 'node' : 'nodes'} · {PUBLIC_TEXTS.readOnly}
          </p>
        </div>
        <div className="cbn-public-actions">
          {themeButton}
          <button type="button" title={PUBLIC_TEXTS.copyLinkTitle} onClick={() => void copy('link')}>
            {copied === 'link' ? PUBLIC_TEXTS.linkCopied : PUBLIC_TEXTS.copyLink}
          </button>
          <button type="button" title={PUBLIC_TEXTS.copyEmbedTitle} onClick={() => void copy('embed')}>
            {copied === 'embed' ? PUBLIC_TEXTS.embedCopied : PUBLIC_TEXTS.copyEmbed}
          </button>
        </div>
      </header>
      {blocked ? <p className="cbn-public-error">{PUBLIC_TEXTS.copyBlocked}</p> : null}
      <div className="cbn-public-stage">
        <PublicMindMapViewer tree={payload.tree} />
        <BrandCorner branding={branding} />
      </div>
      {branding.mode === 'custom' ? <ReportLink id={publication.id} className="cbn-public-report" /> : null}
      {files.length > 0 ? (
        <section className="cbn-public-files" data-testid="public-files">
          <h2>{PUBLIC_TEXTS.files(files.length)}</h2>
          <ul>
            {files.map((f) => (
              <li key={f.id}>
                <span className="cbn-public-file-name">{f.name}</span>
                <a href={absoluteAddress(f.download_url)} target="_blank" rel="noopener noreferrer">
                  {wholeByteSize(f.size_bytes)} · {PUBLIC_TEXTS.open}
                </a>
              </li>
            ))}
          </ul>
        </section>
      ) : null}
    </div>
  );
}

function BrandCorner({ branding }: { branding: Branding }) {
  if (branding.mode === 'none') return null;
  if (branding.mode === 'cobaltnest') {
    return (
      <a
        className="cbn-public-badge"
        href={PRODUCT_SITE_URL}
        target="_blank"
        rel="noopener noreferrer"
        data-viewer-control
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <circle cx="6" cy="6" r="6" fill="#7C3AED" />
          <circle cx="6" cy="6" r="3.5" fill="none" stroke="#E9D5FF" strokeWidth="1.2" />
          <circle cx="6" cy="6" r="1.2" fill="#DDD6FE" />
        </svg>
        {PUBLIC_TEXTS.madeWith}
      </a>
    );
  }
  if (!branding.logoUrl && !branding.tagline) return null;
  return (
    <div className="cbn-public-brand" data-viewer-control>
      {branding.logoUrl ? <img src={branding.logoUrl} alt="" /> : null}
      {branding.tagline ? <span>{branding.tagline}</span> : null}
    </div>
  );
}

function ReportLink({ id, className }: { id: string; className: string }) {
  return (
    <a className={className} href={reportAddress(id)} target="_blank" rel="noopener noreferrer">
      {PUBLIC_TEXTS.report}
    </a>
  );
}
