// The generated background tiles. Fixed seeds make each texture the same on
// every load; the order of random draws below is what the pictures depend on.
import { BOARD_TEXTURES } from '../boardDocument';

export const TEXTURE_TILE = 120;

/** A linear congruential generator over an unsigned 32-bit state; the first call answers the stepped state. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(1664525, state) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

const rgba = (r: number, g: number, b: number, a: number) => `rgba(${r},${g},${b},${a})`;

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

function disc(ctx: Ctx, x: number, y: number, r: number, fill: string): void {
  ctx.fillStyle = fill;
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.fill();
}

function cork(
  ctx: Ctx,
  R: () => number,
  base: string,
  kMax: number,
  fibre: (k: number, a: number) => string,
  speck: (a: number) => string,
): void {
  ctx.fillStyle = base;
  ctx.fillRect(0, 0, TEXTURE_TILE, TEXTURE_TILE);
  for (let i = 0; i < 380; i += 1) {
    const cx = 120 * R();
    const cy = 120 * R();
    const rx = 2.5 * R() + 0.4;
    const ry = 1.4 * R() + 0.4;
    const rot = Math.PI * R();
    const k = Math.floor(kMax * R());
    ctx.fillStyle = fibre(k, 0.4 * R());
    ctx.beginPath();
    ctx.ellipse(cx, cy, rx, ry, rot, 0, Math.PI * 2);
    ctx.fill();
  }
  for (let i = 0; i < 90; i += 1) {
    const cx = 120 * R();
    const cy = 120 * R();
    const r = 1.2 * R() + 0.3;
    disc(ctx, cx, cy, r, speck(0.18 + 0.22 * R()));
  }
}

/** Paints texture `id` into a 120 × 120 tile; false for an id with no tile. */
export function paintTexture(ctx: Ctx, id: string): boolean {
  const texture = BOARD_TEXTURES.find((t) => t.id === id);
  if (!texture) return false;
  const R = seededRandom(texture.seed ?? 0);
  switch (id) {
    case 'cork':
      cork(
        ctx,
        R,
        '#c49a6c',
        45,
        (k, a) => rgba(80 - k, 48 - k, 18, 0.3 + a),
        (a) => rgba(222, 178, 108, a),
      );
      return true;
    case 'cork-dark':
      cork(
        ctx,
        R,
        '#8b5e3c',
        30,
        (k, a) => rgba(50 - k, 28 - k, 8, 0.4 + a),
        (a) => rgba(160, 108, 68, a),
      );
      return true;
    case 'chalkboard': {
      ctx.fillStyle = '#263d2b';
      ctx.fillRect(0, 0, TEXTURE_TILE, TEXTURE_TILE);
      for (let i = 0; i < 240; i += 1) {
        const cx = 120 * R();
        const cy = 120 * R();
        const r = 0.9 * R() + 0.2;
        disc(ctx, cx, cy, r, rgba(240, 240, 234, 0.03 + 0.11 * R()));
      }
      for (let i = 0; i < 7; i += 1) {
        const px = 120 * R();
        const py = 120 * R();
        const ex = px + 55 * (R() - 0.5);
        const ey = py + 18 * (R() - 0.5);
        ctx.strokeStyle = rgba(240, 240, 234, 0.04 + 0.06 * R());
        ctx.lineWidth = 2 * R() + 0.4;
        ctx.beginPath();
        ctx.moveTo(px, py);
        ctx.lineTo(ex, ey);
        ctx.stroke();
      }
      return true;
    }
    case 'aged-paper': {
      ctx.fillStyle = '#f2e8d0';
      ctx.fillRect(0, 0, TEXTURE_TILE, TEXTURE_TILE);
      ctx.strokeStyle = 'rgba(176,148,96,0.12)';
      ctx.lineWidth = 0.6;
      ctx.beginPath();
      for (const y of [20, 40, 60, 80, 100]) {
        ctx.moveTo(0, y);
        ctx.lineTo(TEXTURE_TILE, y);
      }
      ctx.stroke();
      for (let i = 0; i < 90; i += 1) {
        const cx = 120 * R();
        const cy = 120 * R();
        const r = 3 * R() + 0.5;
        const light = R() > 0.5;
        disc(ctx, cx, cy, r, light ? rgba(242, 212, 148, 0.05 + 0.08 * R()) : rgba(155, 128, 78, 0.04 + 0.07 * R()));
      }
      return true;
    }
    case 'blueprint': {
      ctx.fillStyle = '#0c1e3a';
      ctx.fillRect(0, 0, TEXTURE_TILE, TEXTURE_TILE);
      ctx.strokeStyle = 'rgba(100,162,255,0.22)';
      ctx.lineWidth = 0.6;
      ctx.beginPath();
      for (const v of [0, 40, 80, 120]) {
        ctx.moveTo(v, 0);
        ctx.lineTo(v, TEXTURE_TILE);
        ctx.moveTo(0, v);
        ctx.lineTo(TEXTURE_TILE, v);
      }
      ctx.stroke();
      ctx.strokeStyle = 'rgba(155,205,255,0.38)';
      ctx.lineWidth = 0.7;
      ctx.beginPath();
      for (const cx of [0, 40, 80, 120]) {
        for (const cy of [0, 40, 80, 120]) {
          ctx.moveTo(cx - 3.5, cy);
          ctx.lineTo(cx + 3.5, cy);
          ctx.moveTo(cx, cy - 3.5);
          ctx.lineTo(cx, cy + 3.5);
        }
      }
      ctx.stroke();
      return true;
    }
    default:
      return false;
  }
}
