// A one-page A4 landscape PDF around one JPEG picture, written byte by byte:
// six objects, a cross-reference table and the trailer. Only the picture and
// the title are not plain ASCII text.

const ascii = (text: string): Uint8Array => {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i) & 0x7f;
  return out;
};

/** Rounded to 2 decimals, in the shortest decimal form ("18", "23.56"). */
export function pdfNumber(value: number): string {
  const rounded = Math.round(value * 100) / 100;
  return String(Object.is(rounded, -0) ? 0 : rounded);
}

/**
 * The bytes of the title as a PDF string: ASCII as it is, anything else as
 * UTF-16BE with a byte-order mark. Escapes go on the encoded bytes, so no
 * byte of a two-byte unit can end the string or be read as a line end
 * ("č" is 0x01 0x0D, "不" holds 0x4E 0x0D).
 */
export function pdfTitleBytes(title: string): string {
  // eslint-disable-next-line no-control-regex
  const plain = /^[\x00-\x7f]*$/.test(title);
  const bytes: number[] = [];
  if (plain) {
    for (let i = 0; i < title.length; i++) bytes.push(title.charCodeAt(i));
  } else {
    bytes.push(0xfe, 0xff);
    for (let i = 0; i < title.length; i++) {
      const unit = title.charCodeAt(i);
      bytes.push(unit >> 8, unit & 0xff);
    }
  }
  let out = '';
  for (const b of bytes) {
    if (b === 0x28 || b === 0x29 || b === 0x5c) out += '\\' + String.fromCharCode(b);
    else if (b < 0x20 || b > 0x7e) out += '\\' + b.toString(8).padStart(3, '0');
    else out += String.fromCharCode(b);
  }
  return out;
}

export class SinglePagePdfWriter {
  static readonly PAGE_WIDTH = 841.89;
  static readonly PAGE_HEIGHT = 595.28;
  static readonly MARGIN = 18;
  static readonly JPEG_QUALITY = 0.92;
  static readonly VERSION = '1.4';
  static readonly OBJECT_COUNT = 6;
  static readonly CREATOR = 'Duskfold';

  /** The page's drawing: the picture scaled into the page less its margins, centred. */
  static contentStream(width: number, height: number): string {
    const { PAGE_WIDTH: pw, PAGE_HEIGHT: ph, MARGIN: m } = SinglePagePdfWriter;
    const k = Math.min((pw - 2 * m) / width, (ph - 2 * m) / height);
    const dw = Math.round(width * k * 100) / 100;
    const dh = Math.round(height * k * 100) / 100;
    const x = (pw - dw) / 2;
    const y = (ph - dh) / 2;
    return `q ${pdfNumber(dw)} 0 0 ${pdfNumber(dh)} ${pdfNumber(x)} ${pdfNumber(y)} cm /I Do Q\n`;
  }

  static write(jpeg: Uint8Array, width: number, height: number, title: string): Uint8Array {
    const w = SinglePagePdfWriter;
    if (!(Number.isInteger(width) && width > 0 && Number.isInteger(height) && height > 0)) {
      throw new Error('The picture has no size');
    }
    const content = w.contentStream(width, height);
    const parts: Uint8Array[] = [];
    const offsets: number[] = [];
    let length = 0;
    const push = (bytes: Uint8Array) => {
      parts.push(bytes);
      length += bytes.length;
    };
    const object = (text: string) => {
      offsets.push(length);
      push(ascii(text));
    };

    push(ascii(`%PDF-${w.VERSION}\n`));
    object('1 0 obj\n<</Type /Catalog /Pages 2 0 R /Info 6 0 R>>\nendobj\n');
    object('2 0 obj\n<</Type /Pages /Kids [3 0 R] /Count 1>>\nendobj\n');
    object(
      `3 0 obj\n<</Type /Page /Parent 2 0 R /MediaBox [0 0 ${w.PAGE_WIDTH} ${w.PAGE_HEIGHT}] ` +
        '/Contents 5 0 R /Resources <</XObject <</I 4 0 R>>>>>>\nendobj\n',
    );
    object(
      `4 0 obj\n<</Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceRGB ` +
        `/BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length}>>\nstream\n`,
    );
    push(jpeg);
    push(ascii('\nendstream\nendobj\n'));
    object(`5 0 obj\n<</Length ${content.length}>>\nstream\n${content}endstream\nendobj\n`);
    object(`6 0 obj\n<</Title (${pdfTitleBytes(title)}) /Creator (${w.CREATOR})>>\nendobj\n`);

    const xref = length;
    let table = `xref\n0 ${w.OBJECT_COUNT + 1}\n0000000000 65535 f \n`;
    for (const offset of offsets) table += `${String(offset).padStart(10, '0')} 00000 n \n`;
    push(ascii(table));
    push(ascii(`trailer\n<</Size ${w.OBJECT_COUNT + 1} /Root 1 0 R /Info 6 0 R>>\nstartxref\n${xref}\n%%EOF\n`));

    const out = new Uint8Array(length);
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }
}
