// The two badges at the picture's bottom right: the product's site address
// with its emblem, and the version label with the date. Every size scales
// with the picture so the badges keep their size relative to the map.

export const BADGE_FONT = 'ui-sans-serif, system-ui, -apple-system, sans-serif';
const BADGE_SEPARATOR = '  ·  ';

/** The site address the brand badge shows; a build setting. */
export const SITE_ADDRESS: string = (() => {
  const raw: unknown = import.meta.env?.VITE_CBN_SITE_ADDRESS;
  return typeof raw === 'string' && raw.trim() !== '' ? raw.trim() : 'cobaltnest.app';
})();

const two = (n: number) => String(n).padStart(2, '0');

/** The local date and time of the badge: the given time, or now when it cannot be read. */
export function badgeDate(iso: string | null | undefined, now: () => Date = () => new Date()): string {
  let date = iso ? new Date(iso) : null;
  if (!date || Number.isNaN(date.getTime())) date = now();
  const day = date.toLocaleDateString(undefined, { day: '2-digit', month: '2-digit', year: 'numeric' });
  return `${day} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

/** "v7  ·  16/12/2026 01:56": the version label and the date, the empty ones left out. */
export function infoBadgeText(versionLabel: string | null | undefined, date: string): string {
  return [versionLabel?.trim() ?? '', date].filter((part) => part !== '').join(BADGE_SEPARATOR);
}

/** A rounded rectangle with quadratic corners. */
function roundedRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  const radius = Math.min(r, w / 2, h / 2);
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.lineTo(x + w - radius, y);
  ctx.quadraticCurveTo(x + w, y, x + w, y + radius);
  ctx.lineTo(x + w, y + h - radius);
  ctx.quadraticCurveTo(x + w, y + h, x + w - radius, y + h);
  ctx.lineTo(x + radius, y + h);
  ctx.quadraticCurveTo(x, y + h, x, y + h - radius);
  ctx.lineTo(x, y + radius);
  ctx.quadraticCurveTo(x, y, x + radius, y);
  ctx.closePath();
}

function disc(ctx: CanvasRenderingContext2D, cx: number, cy: number, r: number, fill: string): void {
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, Math.PI * 2);
  ctx.fillStyle = fill;
  ctx.fill();
}

/** The emblem in the square of side u at x, y. */
export function drawEmblem(ctx: CanvasRenderingContext2D, x: number, y: number, u: number): void {
  const cx = x + u / 2;
  const cy = y + u / 2;
  disc(ctx, cx, cy, 0.46 * u, '#7C3AED');
  ctx.beginPath();
  ctx.arc(cx, cy, 0.31 * u, 0, Math.PI * 2);
  ctx.strokeStyle = '#E9D5FF';
  ctx.lineWidth = Math.max(1, 0.12 * u);
  ctx.stroke();
  disc(ctx, cx, cy, 0.13 * u, '#DDD6FE');
  ctx.beginPath();
  ctx.moveTo(cx, cy - 0.31 * u + 0.02 * u);
  ctx.lineTo(cx, cy - 0.19 * u);
  ctx.moveTo(cx + 0.31 * u - 0.02 * u, cy);
  ctx.lineTo(cx + 0.19 * u, cy);
  ctx.strokeStyle = '#E9D5FF';
  ctx.lineWidth = Math.max(1, 0.085 * u);
  ctx.lineCap = 'round';
  ctx.stroke();
}

export interface BadgeBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Draws both badges on a canvas of the given pixel size; answers where they went. */
export function drawBadges(
  ctx: CanvasRenderingContext2D,
  canvasWidth: number,
  canvasHeight: number,
  s: number,
  infoText: string,
  siteAddress: string = SITE_ADDRESS,
): { brand: BadgeBox; info: BadgeBox | null } {
  ctx.save();
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';

  ctx.font = `700 ${11 * s}px ${BADGE_FONT}`;
  const u = 14 * s;
  const brandText = ctx.measureText(siteAddress).width;
  const bw = 2 * 8 * s + u + 6 * s + brandText;
  const bh = u + 2 * 6 * s;
  const brand = { x: canvasWidth - 14 * s - bw, y: canvasHeight - 14 * s - bh, width: bw, height: bh };
  roundedRect(ctx, brand.x, brand.y, bw, bh, 7 * s);
  ctx.fillStyle = 'rgba(2,6,23,0.72)';
  ctx.fill();
  drawEmblem(ctx, brand.x + 8 * s, brand.y + (bh - u) / 2, u);
  ctx.fillStyle = 'rgba(255,255,255,0.92)';
  ctx.fillText(siteAddress, brand.x + 8 * s + u + 6 * s, brand.y + bh / 2);

  let info: BadgeBox | null = null;
  if (infoText !== '') {
    ctx.font = `600 ${11 * s}px ${BADGE_FONT}`;
    const iw = 2 * 10 * s + ctx.measureText(infoText).width;
    const ih = 11 * s + 2 * 6 * s;
    info = { x: canvasWidth - 14 * s - iw, y: Math.max(14 * s, brand.y - ih - 8 * s), width: iw, height: ih };
    roundedRect(ctx, info.x, info.y, iw, ih, 6 * s);
    ctx.fillStyle = 'rgba(0,0,0,0.50)';
    ctx.fill();
    ctx.fillStyle = 'rgba(255,255,255,0.82)';
    ctx.fillText(infoText, info.x + 10 * s, info.y + ih / 2);
  }
  ctx.restore();
  return { brand, info };
}
