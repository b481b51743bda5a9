// The first page of a PDF as a small JPEG. The renderer is loaded on first
// use only (it is large and stays out of the offline precache) and never
// evaluates code found in a file.
export interface PdfThumbnail {
  thumbnail: string;
  pageCount: number;
}

type PdfModule = typeof import('pdfjs-dist');

let renderer: Promise<PdfModule> | null = null;

function loadRenderer(): Promise<PdfModule> {
  renderer ??= Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url')]).then(
    ([pdf, worker]) => {
      pdf.GlobalWorkerOptions.workerSrc = worker.default;
      return pdf;
    },
  );
  // A failed load may be a passing network fault: the next PDF tries again.
  renderer.catch(() => {
    renderer = null;
  });
  return renderer;
}

export async function renderPdfThumbnail(bytes: Uint8Array, width = 400): Promise<PdfThumbnail> {
  const pdf = await loadRenderer();
  // The renderer may take over the buffer it is given: the caller's bytes stay intact for upload.
  const task = pdf.getDocument({
    data: bytes.slice(),
    isEvalSupported: false,
    disableStream: true,
    disableAutoFetch: true,
  });
  const doc = await task.promise;
  try {
    const pageCount = doc.numPages;
    const page = await doc.getPage(1);
    const scale = width / page.getViewport({ scale: 1 }).width;
    const viewport = page.getViewport({ scale });
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(viewport.width);
    canvas.height = Math.round(viewport.height);
    await page.render({ canvas, viewport, background: '#ffffff' }).promise;
    return { thumbnail: canvas.toDataURL('image/jpeg', 0.82), pageCount };
  } finally {
    void doc.destroy();
  }
}
