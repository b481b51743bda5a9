import { useEffect, useState } from 'react';
import './onboarding.css';

export type LegalDocumentName = 'privacy' | 'terms';

export const LEGAL_DOCUMENTS: Record<LegalDocumentName, { title: string; file: string }> = {
  privacy: { title: 'Cobaltnest Privacy & GDPR Notice', file: '/PRIVACY.md' },
  terms: { title: 'Cobaltnest Terms of Service', file: '/TERMS.md' },
};

type Load = { state: 'loading' } | { state: 'error'; message: string } | { state: 'ready'; html: string };

export async function loadLegalDocument(file: string, fetcher: typeof fetch = fetch): Promise<string> {
  // The sign-in page carries this dialog: the Markdown reader and the
  // sanitiser are fetched when a document is opened, not before its first paint.
  const [res, { marked }, { default: DOMPurify }] = await Promise.all([
    fetcher(file, { cache: 'no-store' }),
    import('marked'),
    import('dompurify'),
  ]);
  if (!res.ok) throw new Error(`Failed to load document (${res.status})`);
  const html = marked.parse(await res.text(), { gfm: true, async: false });
  return DOMPurify.sanitize(html);
}

export function LegalDocumentDialog({ document: name, onClose }: { document: string | null; onClose: () => void }) {
  const doc = name === 'privacy' || name === 'terms' ? LEGAL_DOCUMENTS[name] : null;
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  // Each opening loads afresh: the reset happens while rendering, not after.
  const [shownDoc, setShownDoc] = useState(doc);
  if (shownDoc !== doc) {
    setShownDoc(doc);
    setLoad({ state: 'loading' });
  }

  useEffect(() => {
    if (!doc) return;
    let live = true;
    loadLegalDocument(doc.file)
      .then((html) => live && setLoad({ state: 'ready', html }))
      .catch(
        (err: unknown) =>
          live &&
          setLoad({
            state: 'error',
            message: err instanceof Error && err.message ? err.message : 'Failed to load document',
          }),
      );
    return () => {
      live = false;
    };
  }, [doc]);

  useEffect(() => {
    if (!doc) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [doc, onClose]);

  if (!doc) return null;
  return (
    <div className="cbn-legal-overlay" onClick={onClose}>
      <div
        className="cbn-legal"
        role="dialog"
        aria-modal="true"
        aria-label={doc.title}
        onClick={(event) => event.stopPropagation()}
      >
        <header className="cbn-legal__head">
          <h2>{doc.title}</h2>
          <button type="button" className="cbn-btn cbn-btn--ghost cbn-btn--sm" onClick={onClose}>
            Close
          </button>
        </header>
        <div className="cbn-legal__body">
          {load.state === 'loading' ? <p>Loading document...</p> : null}
          {load.state === 'error' ? <p className="cbn-legal__error">{load.message}</p> : null}
          {load.state === 'ready' ? (
            // Sanitised above; the documents ship with the app.
            <article className="whitepaper-md" dangerouslySetInnerHTML={{ __html: load.html }} />
          ) : null}
        </div>
        <footer className="cbn-legal__foot">
          Prefer raw file view?{' '}
          <a href={doc.file} target="_blank" rel="noopener noreferrer">
            Open markdown file
          </a>
        </footer>
      </div>
    </div>
  );
}
