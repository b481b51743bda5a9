// Editor page roads on 10,000- and 50,000-node maps against the local
// service: the whole save (build the document, serialise, encrypt, seal a
// fresh document key, record update, upload, re-read) and the whole opening
// (record, title, key material, download, decrypt), beside the 300 ms goal
// (the opening of the larger map has its goal in the canvas bench's first
// frame). Prints figures only.
import { afterAll, beforeAll, it } from 'vitest';
import { mindmapsApi } from '../src/api';
import { encryptTree, wrapNewDek } from '../src/crypto';
import { openVaultDocument } from '../src/editor/page/openVaultDocument';
import type { RoadDeps } from '../src/vault/roads';
import { saveVaultDocument } from '../src/editor/page/saveVaultDocument';
import { MapEditorSession, type MapNode } from '../src/map';
import { generatedTree } from '../src/map/test/generatedTree';
import { mergeDocumentAttachments } from '../src/editor/page/attachmentMerge';
import { getVaultBackend } from '../src/vault/backends';
import { createVault, mapDocument, registerEditorAccount, type EditorAccount } from '../e2e/fixtures/editorAccount';
import { startService, type RunningService } from '../e2e/harness/service';

const GOAL_MS = 300;
const SIZES = [
  { nodes: 10_000, runs: 7, openGoal: true },
  { nodes: 50_000, runs: 5, openGoal: false },
];

function generatedMap(count: number): MapNode {
  return generatedTree({
    count,
    seed: 11,
    minKids: 3,
    kidSpread: 6,
    makeChild: (made, parent, i, random) => {
      const child: MapNode = { id: `n${made}`, text: `Node ${made} ${'detail '.repeat(1 + (made % 4))}`, children: [] };
      if (random() < 0.1) child.notes = 'A short note with **Markdown** in it.';
      if (random() < 0.15) child.icons = ['Star'];
      if (parent.id === 'root' && i % 2 === 1) child.side = 'left';
      return child;
    },
  });
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
}

const row = (label: string, ms: number, goal = true) =>
  console.log(`  ${label.padEnd(58)} ${ms.toFixed(1).padStart(8)} ms${goal ? `   (goal ${GOAL_MS} ms)` : ''}`);

let service: RunningService;
let account: EditorAccount;

beforeAll(async () => {
  service = await startService();
  account = await registerEditorAccount(service.origin);
});

afterAll(async () => {
  await service?.stop();
});

it.each(SIZES)(
  'editor save and open roads, $nodes nodes',
  async ({ nodes: NODES, runs: RUNS, openGoal }) => {
    const doc = mapDocument(generatedMap(NODES));
    const id = await createVault(account.keys, 'Bench map', doc);

    // Time each backend call the roads make, to show where the time goes.
    const spent = new Map<string, number[]>();
    const timed =
      <A extends unknown[], R>(name: string, fn: (...args: A) => Promise<R>) =>
      async (...args: A): Promise<R> => {
        const t0 = performance.now();
        try {
          return await fn(...args);
        } finally {
          spent.set(name, [...(spent.get(name) ?? []), performance.now() - t0]);
        }
      };
    const server = getVaultBackend('server');
    const deps: RoadDeps = {
      keys: account.keys,
      backend: {
        getVault: timed('getVault', (v: string) => server.getVault(v)),
        updateVault: timed('updateVault', (v: string, input: Parameters<typeof server.updateVault>[1]) =>
          server.updateVault(v, input),
        ),
        uploadBlob: timed('uploadBlob', (v: string, bytes: Uint8Array) => server.uploadBlob(v, bytes)),
        downloadBlob: timed('downloadBlob', (v: string) => server.downloadBlob(v)),
      },
      versions: {
        listVersions: timed('listVersions', (v: string) => mindmapsApi.listVersions(v)),
        downloadVersionBlob: (v: string, version: string) => mindmapsApi.downloadBlob(v, version),
      },
    };

    const sealed = await encryptTree(doc, (await wrapNewDek(account.keys.classicalPubKey, account.keys.pqPubKey)).dek);
    const session = new MapEditorSession(structuredClone(doc));
    const saves: number[] = [];
    const builds: number[] = [];
    const crypto: number[] = [];
    const opens: number[] = [];
    // One warm-up of each, then the measured runs.
    await saveVaultDocument(deps, { vaultId: id, document: doc, title: 'Bench map' });
    await openVaultDocument(deps, id);
    spent.clear();
    for (let i = 0; i < RUNS; i += 1) {
      let t0 = performance.now();
      const envelope = await wrapNewDek(account.keys.classicalPubKey, account.keys.pqPubKey);
      await encryptTree(doc, envelope.dek);
      crypto.push(performance.now() - t0);

      // As the editor's save button does it: build the document from the session, then the road.
      t0 = performance.now();
      const built = mergeDocumentAttachments(session.buildMapDocument({ shareTree: true }), {});
      builds.push(performance.now() - t0);
      await saveVaultDocument(deps, { vaultId: id, document: built, title: 'Bench map' });
      saves.push(performance.now() - t0);

      t0 = performance.now();
      const opened = await openVaultDocument(deps, id);
      opens.push(performance.now() - t0);
      if (opened.document.root.children.length !== doc.root.children.length)
        throw new Error('the map did not come back');
    }

    console.log(
      `\neditor roads: ${NODES} nodes, sealed document ${(sealed.length / 1024).toFixed(0)} KB, median of ${RUNS} runs`,
    );
    row('save road (build, title, key, seal, update, upload, re-read)', median(saves));
    row('  of which building the document', median(builds), false);
    row('  of which serialise + encrypt + wrap', median(crypto), false);
    for (const name of ['updateVault', 'uploadBlob', 'getVault', 'listVersions', 'downloadBlob']) {
      row(`  ${name} (each call)`, median(spent.get(name) ?? []), false);
    }
    row('opening road (record, title, key, download, decrypt)', median(opens), openGoal);
  },
  600_000,
);
