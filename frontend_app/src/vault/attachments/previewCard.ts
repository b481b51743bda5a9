import { graphemesOf, visibleText } from '../../exchange/saving';
import { wholeByteSize } from '../../shared';
import { ATTACHMENT_TEXTS } from './messages';
import { OCTET_STREAM } from './uploadAttachment';

const FONT = 'ui-sans-serif, system-ui, sans-serif';
const NAME_LIMIT = 34;
const NAME_KEPT = 31;

export function escapeXml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;');
}

/** The badge text: what follows the last dot, in capitals; "FILE" without a dot. */
export function cardExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? 'FILE' : name.slice(dot + 1).toUpperCase();
}

/** The shown name, cut between characters as a reader sees them. */
export function cardName(name: string): string {
  const chars = graphemesOf(name);
  return chars.length > NAME_LIMIT ? `${chars.slice(0, NAME_KEPT).join('')}...` : name;
}

export interface CardFile {
  name: string;
  contentType: string;
  size: number;
}

/** The 320 × 200 card shown for a file that is not a picture. */
export function previewCardSvg(file: CardFile): string {
  // Names are anyone's; a control character would make the picture ill-formed.
  const name = visibleText(file.name);
  const contentType = visibleText(file.contentType);
  const size = file.size;
  const text = (x: number, y: number, px: number, fill: string, content: string, extra = '') =>
    `<text x="${x}" y="${y}" font-family="${FONT}" font-size="${px}"${extra} fill="${fill}">${escapeXml(content)}</text>`;
  return `
<svg xmlns="http://www.w3.org/2000/svg" width="320" height="200" viewBox="0 0 320 200">
  <defs>
    <linearGradient id="card-bg" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#0f172a"/>
      <stop offset="1" stop-color="#1e293b"/>
    </linearGradient>
  </defs>
  <rect x="0" y="0" width="320" height="200" rx="22" fill="url(#card-bg)"/>
  <rect x="18" y="18" width="284" height="164" rx="18" fill="#020617" stroke="#334155"/>
  <rect x="34" y="36" width="84" height="84" rx="16" fill="#7c3aed"/>
  ${text(76, 87, 26, '#ffffff', cardExtension(name), ' font-weight="700" text-anchor="middle"')}
  ${text(142, 72, 18, '#ffffff', cardName(name), ' font-weight="700"')}
  ${text(142, 102, 12, '#94a3b8', contentType || OCTET_STREAM)}
  ${text(142, 126, 12, '#94a3b8', wholeByteSize(size))}
  ${text(34, 156, 11, '#cbd5e1', ATTACHMENT_TEXTS.cardCaption)}
</svg>
`.trim();
}
