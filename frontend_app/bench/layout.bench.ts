// Map layout benchmark: time to read, lay out and prepare the drawing of
// generated maps, and one edit with relayout on a large map, beside one
// 60 Hz frame. Prints figures only; asserts nothing about speed.
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { it } from 'vitest';
import {
  MapEditorSession,
  Nodes,
  connectionSegments,
  forceTextWidthFallback,
  layoutTree,
  measureNode,
  nodeGeometry,
  openMapDocument,
  runCommand,
  type MapNode,
} from '../src/map';
import { generatedTree } from '../src/map/test/generatedTree';

const FRAME_MS = 16;
const REFERENCE = '16 ms (one 60 Hz frame)';

const WORDS = ['plan', 'budget', 'review', 'launch', 'design', 'research', 'hiring', 'notes', 'travel', 'ideas'];

/** A map of `count` nodes, about 6 children per node, with the usual node furniture sprinkled in. */
function generateMap(count: number, seed = 7): unknown {
  const root = generatedTree({
    count,
    seed,
    minKids: 2,
    kidSpread: 8,
    makeChild: (made, parent, _i, random) => {
      const words = 1 + Math.floor(random() * 5);
      const text = Array.from({ length: words }, () => WORDS[Math.floor(random() * WORDS.length)]).join(' ');
      const n: MapNode = { id: `n${made}`, text: random() < 0.1 ? `${text}\nsecond line` : text, children: [] };
      if (random() < 0.2) n.icons = ['Star', 'Flag'].slice(0, 1 + Math.floor(random() * 2));
      if (random() < 0.15) n.checked = random() < 0.5;
      if (random() < 0.1) n.progress = 50;
      if (random() < 0.1) n.tags = ['urgent', 'later'];
      if (random() < 0.1) n.notes = 'A note';
      if (random() < 0.05) n.startDate = '2026-12-15T09:30';
      if (random() < 0.05) n.urls = [{ url: 'example.com', label: '' }];
      if (parent.id === 'root' && random() < 0.5) n.side = 'left';
      return n;
    },
  });
  return { version: 'tree', root, view_state: {}, image_sizes: {} };
}

function median(times: number[]): number {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] as number;
}

function time(runs: number, fn: () => void): number {
  fn(); // warm-up
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  }
  return median(times);
}

function row(label: string, ms: number): string {
  return `  ${label.padEnd(44)} ${ms.toFixed(2).padStart(8)} ms   (${(ms / FRAME_MS).toFixed(2)} frames; reference ${REFERENCE})`;
}

function drawingData(root: MapNode, layout: ReturnType<typeof layoutTree>): number {
  let work = connectionSegments(root, layout, {}).length;
  for (const box of layout.values()) work += nodeGeometry(box, box.parts).centreY > 0 ? 1 : 0;
  return work;
}

it('map layout figures', () => {
  // No canvas under Node: text widths use the estimate, as in the tests.
  forceTextWidthFallback();
  const lines: string[] = ['Map layout (median of runs; text widths estimated, no canvas)'];
  for (const count of [1_000, 10_000]) {
    const json = JSON.stringify(generateMap(count));
    const runs = count > 5_000 ? 15 : 40;
    const normalise = time(runs, () => void openMapDocument(JSON.parse(json)));
    const root = openMapDocument(JSON.parse(json)).root;
    const measure = (n: MapNode) => measureNode(n, {});
    // Positions are worked out when asked for: walking every box asks for all.
    const layout = time(runs, () => {
      let work = 0;
      for (const box of layoutTree(root, 0, 0, measure).values()) work += box.x;
      void work;
    });
    const boxes = layoutTree(root, 0, 0, measure);
    const drawing = time(runs, () => void drawingData(root, boxes));
    const markup = time(
      Math.min(runs, 10),
      () => void renderToStaticMarkup(createElement(Nodes, { root, layout: boxes })),
    );
    lines.push(`${count} nodes (${boxes.size} laid out):`);
    lines.push(row('normalise (parse + defaults + ids)', normalise));
    lines.push(row('lay out (every position)', layout));
    lines.push(row('drawing data (curves + node geometry)', drawing));
    lines.push(row('total: normalise + lay out + drawing data', normalise + layout + drawing));
    lines.push(row('node layer as SVG markup (React, server)', markup));
  }

  for (const count of [10_000, 50_000]) {
    const session = new MapEditorSession(JSON.parse(JSON.stringify(generateMap(count))));
    void session.layout();
    const id = `n${count / 2}`;
    // The first lookup by id after opening fills the session's index of the tree.
    const start = performance.now();
    runCommand(session, 'setColor', id, '#ef4444');
    const firstEdit = performance.now() - start;
    let flip = true;
    const edit = time(15, () => {
      flip = !flip;
      runCommand(session, 'setColor', id, flip ? '#ef4444' : null);
    });
    const editAndLayout = time(15, () => {
      flip = !flip;
      runCommand(session, 'setColor', id, flip ? '#ef4444' : null);
      void session.layout().get(id);
    });
    // A fold near the top shifts every follower of its branch.
    const fold = time(15, () => {
      runCommand(session, 'toggleCollapse', 'n3');
      void session.layout().get(id);
    });
    lines.push(`${count} nodes, one edit:`);
    lines.push(row('first edit after opening (fills the id index)', firstEdit));
    lines.push(row('edit + commit (path copy + undo snapshot)', edit));
    lines.push(row('edit + commit + relayout (layout cache)', editAndLayout));
    lines.push(row('fold + commit + relayout', fold));
  }
  console.log(lines.join('\n'));
});
