// A PDF drawn page by page with pdf.js, loaded on first use: no frame, so
// nothing the file holds can run or reach the page, in every web view.
import { useEffect, useRef, useState } from 'react';
import { PREVIEW_TEXTS } from './messages';

/** Pages drawn at most; a longer file is saved to be read in full. */
export const PDF_PREVIEW_PAGES = 20;
const SCALE = 1.5;

export function PdfPages({ url, title }: { url: string; title: string }) {
  const host = useRef<HTMLDivElement>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let cancelled = false;
    let destroy: (() => Promise<void>) | null = null;
    const where = host.current;
    void (async () => {
      const [pdfjs, worker] = await Promise.all([
        import('pdfjs-dist'),
        import('pdfjs-dist/build/pdf.worker.min.mjs?url'),
      ]);
      pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
      const data = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const task = pdfjs.getDocument({ data, isEvalSupported: false });
      destroy = () => task.destroy();
      const doc = await task.promise;
      for (let n = 1; n <= Math.min(doc.numPages, PDF_PREVIEW_PAGES) && !cancelled; n += 1) {
        const page = await doc.getPage(n);
        const viewport = page.getViewport({ scale: SCALE });
        const canvas = document.createElement('canvas');
        canvas.width = Math.ceil(viewport.width);
        canvas.height = Math.ceil(viewport.height);
        canvas.className = 'mm-attachment-preview-page';
        canvas.setAttribute('aria-label', `${title} ${n}`);
        where?.appendChild(canvas);
        await page.render({ canvas, viewport }).promise;
      }
      if (!cancelled) where?.setAttribute('data-pages-drawn', String(Math.min(doc.numPages, PDF_PREVIEW_PAGES)));
    })().catch(() => {
      if (!cancelled) setFailed(true);
    });
    return () => {
      cancelled = true;
      void destroy?.();
      where?.replaceChildren();
      where?.removeAttribute('data-pages-drawn');
    };
  }, [url, title]);
  if (failed) return <p>{PREVIEW_TEXTS.unavailable}</p>;
  return (
    <div ref={host} className="mm-attachment-preview-pdf" role="document" aria-label={title} data-pdf-source={url} />
  );
}
