// The shapes of the icon drawings a canvas picture needs, read once from the
// icons' own SVG: each icon component is drawn into a hidden SVG element and
// its outlines become canvas paths, so the picture strokes exactly what the
// node layer shows.
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { IconDrawing, IconShape } from '../../map';

const num = (element: Element, name: string): number => Number(element.getAttribute(name) ?? 0) || 0;

function points(element: Element): number[] {
  return (element.getAttribute('points') ?? '')
    .trim()
    .split(/[\s,]+/)
    .filter((v) => v !== '')
    .map(Number);
}

/** One outline element of an icon as a canvas path; null for what icons do not use. */
export function shapeOf(element: Element): IconShape | null {
  const path = new Path2D();
  switch (element.localName) {
    case 'path':
      path.addPath(new Path2D(element.getAttribute('d') ?? ''));
      break;
    case 'circle':
      path.arc(num(element, 'cx'), num(element, 'cy'), num(element, 'r'), 0, Math.PI * 2);
      break;
    case 'ellipse':
      path.ellipse(num(element, 'cx'), num(element, 'cy'), num(element, 'rx'), num(element, 'ry'), 0, 0, Math.PI * 2);
      break;
    case 'rect': {
      const w = num(element, 'width');
      const h = num(element, 'height');
      const r = Math.min(num(element, 'rx') || num(element, 'ry'), w / 2, h / 2);
      path.roundRect(num(element, 'x'), num(element, 'y'), w, h, r);
      break;
    }
    case 'line':
      path.moveTo(num(element, 'x1'), num(element, 'y1'));
      path.lineTo(num(element, 'x2'), num(element, 'y2'));
      break;
    case 'polyline':
    case 'polygon': {
      const p = points(element);
      for (let i = 0; i + 1 < p.length; i += 2) {
        if (i === 0) path.moveTo(p[i] as number, p[i + 1] as number);
        else path.lineTo(p[i] as number, p[i + 1] as number);
      }
      if (element.localName === 'polygon') path.closePath();
      break;
    }
    default:
      return null;
  }
  const fill = element.getAttribute('fill');
  return { path, fill: fill !== null && fill !== 'none' };
}

/** The shapes of each drawing, read from one hidden render of them all. */
export function iconShapes(drawings: readonly IconDrawing[], document: Document): Map<IconDrawing, IconShape[]> {
  const out = new Map<IconDrawing, IconShape[]>();
  const unique = [...new Set(drawings)];
  if (unique.length === 0) return out;
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;left:-10000px;top:0;visibility:hidden;pointer-events:none';
  host.setAttribute('aria-hidden', 'true');
  document.body.appendChild(host);
  const root = createRoot(host);
  try {
    flushSync(() =>
      root.render(
        createElement(
          'svg',
          null,
          unique.map((drawing, i) => createElement(drawing, { key: i, width: 24, height: 24 })),
        ),
      ),
    );
    const icons = host.querySelectorAll('svg > svg');
    unique.forEach((drawing, i) => {
      const icon = icons[i];
      const shapes: IconShape[] = [];
      for (const child of Array.from(icon?.children ?? [])) {
        const shape = shapeOf(child);
        if (shape) shapes.push(shape);
      }
      out.set(drawing, shapes);
    });
  } finally {
    root.unmount();
    host.remove();
  }
  return out;
}
