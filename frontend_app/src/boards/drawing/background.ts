// The board behind the items, in screen space: the default grid over the
// theme's colour, a chosen colour with a neutral grid, or a texture that
// moves and scales with the board.
import type { BoardBackground } from '../boardDocument';
import type { Camera } from '../camera';
import { paintTexture, TEXTURE_TILE } from './textures';

export const LIGHT_BACKGROUND = '#f1f5f9';
export const DARK_BACKGROUND = '#0f0f13';

const GRID = {
  dark: { minor: 'rgba(255,255,255,0.035)', major: 'rgba(255,255,255,0.07)' },
  light: { minor: 'rgba(0,0,0,0.055)', major: 'rgba(0,0,0,0.11)' },
  colour: { minor: 'rgba(128,128,128,0.18)', major: 'rgba(128,128,128,0.32)' },
};

const CELL = 40;

/** Makes a repeating pattern for a texture id, or null when the id has no tile. */
export type PatternSource = (id: string) => CanvasPattern | null;

/** A rectangle of the screen in CSS pixels; a cached layer reaches past the screen's edges. */
export interface ScreenArea {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Lines through world multiples of the cell, so the grid moves with the board.
function gridLines(ctx: CanvasRenderingContext2D, camera: Camera, area: ScreenArea, s: number, colour: string): void {
  if (!(s > 0)) return;
  const right = area.x + area.width;
  const bottom = area.y + area.height;
  ctx.beginPath();
  const ox = area.x + ((((camera.x - area.x) % s) + s) % s);
  for (let x = ox - s; x < right + s; x += s) {
    ctx.moveTo(x, area.y);
    ctx.lineTo(x, bottom);
  }
  const oy = area.y + ((((camera.y - area.y) % s) + s) % s);
  for (let y = oy - s; y < bottom + s; y += s) {
    ctx.moveTo(area.x, y);
    ctx.lineTo(right, y);
  }
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1;
  ctx.stroke();
}

export function drawBackground(
  ctx: CanvasRenderingContext2D,
  camera: Camera,
  area: ScreenArea,
  background: BoardBackground | null,
  lightMode: boolean,
  patternOf: PatternSource,
): void {
  const plain = lightMode ? LIGHT_BACKGROUND : DARK_BACKGROUND;
  const fill = (style: string | CanvasPattern) => {
    ctx.fillStyle = style;
    ctx.fillRect(area.x, area.y, area.width, area.height);
  };
  if (background?.type === 'texture') {
    const pattern = patternOf(background.id);
    if (!pattern) {
      fill(plain);
      return;
    }
    pattern.setTransform({ a: camera.zoom, b: 0, c: 0, d: camera.zoom, e: camera.x, f: camera.y });
    fill(pattern);
    return;
  }
  fill(background?.type === 'color' ? background.color : plain);
  const lines = background?.type === 'color' ? GRID.colour : lightMode ? GRID.light : GRID.dark;
  const s = CELL * camera.zoom;
  gridLines(ctx, camera, area, s, lines.minor);
  gridLines(ctx, camera, area, 4 * s, lines.major);
}

/** A pattern cache over texture tiles painted on canvases from `makeCanvas`. */
export function texturePatterns(
  ctx: CanvasRenderingContext2D,
  makeCanvas: (w: number, h: number) => HTMLCanvasElement | OffscreenCanvas,
): PatternSource {
  const cache = new Map<string, CanvasPattern | null>();
  return (id) => {
    if (cache.has(id)) return cache.get(id) ?? null;
    const tile = makeCanvas(TEXTURE_TILE, TEXTURE_TILE);
    const tctx = tile.getContext('2d') as CanvasRenderingContext2D | null;
    const pattern = tctx && paintTexture(tctx, id) ? ctx.createPattern(tile, 'repeat') : null;
    cache.set(id, pattern);
    return pattern;
  };
}
