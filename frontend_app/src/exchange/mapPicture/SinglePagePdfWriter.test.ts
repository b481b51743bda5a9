// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { SinglePagePdfWriter, pdfTitleBytes } from './SinglePagePdfWriter';

const text = (bytes: Uint8Array) => new TextDecoder('latin1').decode(bytes);
// Stands in for a JPEG: the writer copies the bytes, and a stray "endobj" inside must not fool a reader.
const fakeJpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, ...new TextEncoder().encode('endobj\n1 0 obj'), 0xff, 0xd9]);

describe('SinglePagePdfWriter', () => {
  it('points every cross-reference entry at its object and startxref at the table', () => {
    const pdf = SinglePagePdfWriter.write(fakeJpeg, 2160, 1520, 'Plan (draft)-v7');
    const all = text(pdf);
    expect(all.startsWith('%PDF-1.4\n')).toBe(true);
    expect(all.endsWith('\n%%EOF\n')).toBe(true);

    const startxref = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(all)![1]);
    expect(all.slice(startxref, startxref + 5)).toBe('xref\n');
    const table = all.slice(startxref).split('trailer')[0] ?? '';
    expect(table.startsWith('xref\n0 7\n0000000000 65535 f \n')).toBe(true);
    const rows = table.split('\n').slice(3, 9);
    expect(rows).toHaveLength(6);
    rows.forEach((row, i) => {
      expect(row + '\n').toMatch(/^\d{10} 00000 n \n$/);
      expect((row + '\n').length).toBe(20);
      const at = Number(row.slice(0, 10));
      expect(all.slice(at, at + `${i + 1} 0 obj\n`.length)).toBe(`${i + 1} 0 obj\n`);
    });
    expect(all).toContain('trailer\n<</Size 7 /Root 1 0 R /Info 6 0 R>>\nstartxref\n');
  });

  it('keeps the picture bytes exactly, with their length', () => {
    const pdf = SinglePagePdfWriter.write(fakeJpeg, 3, 2, 't');
    const all = text(pdf);
    const head =
      '4 0 obj\n<</Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB ' +
      `/BitsPerComponent 8 /Filter /DCTDecode /Length ${fakeJpeg.length}>>\nstream\n`;
    const at = all.indexOf(head) + head.length;
    expect(Array.from(pdf.slice(at, at + fakeJpeg.length))).toEqual(Array.from(fakeJpeg));
    expect(all.slice(at + fakeJpeg.length).startsWith('\nendstream\nendobj\n5 0 obj\n')).toBe(true);
  });

  it('fits the picture into the page less its margins', () => {
    expect(SinglePagePdfWriter.contentStream(2160, 1520)).toBe('q 794.77 0 0 559.28 23.56 18 cm /I Do Q\n');
    const pdf = text(SinglePagePdfWriter.write(fakeJpeg, 2160, 1520, 'x'));
    const content = 'q 794.77 0 0 559.28 23.56 18 cm /I Do Q\n';
    expect(pdf).toContain(`5 0 obj\n<</Length ${content.length}>>\nstream\n${content}endstream\nendobj\n`);
    // A tall picture is bound by the height, a wide one by the width.
    expect(SinglePagePdfWriter.contentStream(100, 1000)).toBe('q 55.93 0 0 559.28 392.98 18 cm /I Do Q\n');
    expect(SinglePagePdfWriter.contentStream(20000, 100)).toBe('q 805.89 0 0 4.03 18 295.63 cm /I Do Q\n');
  });

  it('refuses a picture without a size', () => {
    expect(() => SinglePagePdfWriter.write(fakeJpeg, 0, 10, 't')).toThrow();
    expect(() => SinglePagePdfWriter.write(fakeJpeg, 10, Number.NaN, 't')).toThrow();
  });

  it('writes titles whose every byte stays inside the string', () => {
    expect(pdfTitleBytes('Plan (draft)-v7')).toBe('Plan \\(draft\\)-v7');
    expect(pdfTitleBytes('a\\b')).toBe('a\\\\b');
    // "č" is U+010D: its low byte is a carriage return, which a reader would turn into a line feed.
    expect(pdfTitleBytes('č')).toBe('\\376\\377\\001\\015');
    expect(text(SinglePagePdfWriter.write(fakeJpeg, 1, 1, 'Plan (draft)-v7'))).toContain(
      '6 0 obj\n<</Title (Plan \\(draft\\)-v7) /Creator (Duskfold)>>\nendobj\n',
    );
    // The whole file is ASCII outside the picture.
    const pdf = SinglePagePdfWriter.write(new Uint8Array([0x41]), 1, 1, '不 č (☃) 🙂');
    expect(Array.from(pdf).every((b) => b < 0x80)).toBe(true);
  });

  it('gives titles that a PDF reader reads back exactly', async () => {
    const pdfjs = await import('pdfjs-dist/legacy/build/pdf.mjs');
    const titles = [
      'Plan (draft)-v7',
      '不',
      'č',
      'Škoda – návrh (2)',
      'back\\slash',
      'ÜN☃',
      'a)b(c',
      '🙂 map',
      'tab\there',
    ];
    for (const title of titles) {
      const data = SinglePagePdfWriter.write(fakeJpeg, 2160, 1520, title);
      const doc = await pdfjs.getDocument({ data, isEvalSupported: false, useSystemFonts: false }).promise;
      try {
        const meta = await doc.getMetadata();
        expect((meta.info as { Title?: string }).Title, title).toBe(title);
        expect((meta.info as { Creator?: string }).Creator).toBe('Duskfold');
        expect(doc.numPages).toBe(1);
        const page = await doc.getPage(1);
        expect(page.view).toEqual([0, 0, 841.89, 595.28]);
      } finally {
        await doc.destroy();
      }
    }
  });
});
