import type { Argon2Request } from '../argon2Params';
import { bytesOf } from '../wasmBytes';
import fillWasm from './fill.wasm?url';
import type { LaneReply, LaneStart } from './lane.worker';
import { finalTag, firstBlocks, initialHash } from './laneHashes';
import { geometryOf, LaneMemory, MAX_LANE_WORKERS } from './laneMemory';

// Lanes of one derivation filled side by side in workers over one shared
// memory: four lanes on four cores take about a quarter of the time of one
// thread filling them in turn. Shared memory needs a cross-origin isolated
// page (the service serves its pages so; the desktop window turns it on).
// Giving each worker a copy of the memory instead was measured: four copies
// cost four times the memory and saved a fifth of the time, so a page without
// shared memory derives in one worker as before.

let fillModule: Promise<WebAssembly.Module> | null = null;

function loadFillModule(): Promise<WebAssembly.Module> {
  fillModule ??= bytesOf(fillWasm).then((bytes) => WebAssembly.compile(bytes));
  fillModule.catch(() => {
    fillModule = null;
  });
  return fillModule;
}

/** How many workers share the lanes here, or 1 when only one thread would run. */
export function laneWorkerCount(lanes: number, cores: number | undefined): number {
  return Math.max(1, Math.min(lanes, cores ?? 1, MAX_LANE_WORKERS));
}

/** Resolves true once every worker has filled its lanes, false at the first that fails. */
function runWorkers(workers: Worker[], count: number, start: (index: number) => LaneStart): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    let pending = count;
    // A failed worker leaves its peers waiting at the counter: give up at once.
    const finish = (reply: LaneReply | undefined) => {
      if (!reply?.ok) return resolve(false);
      pending -= 1;
      if (pending === 0) resolve(true);
    };
    for (let i = 0; i < count; i += 1) {
      const worker = new Worker(new URL('./lane.worker.ts', import.meta.url), { type: 'module' });
      workers.push(worker);
      worker.onmessage = (event: MessageEvent<LaneReply>) => finish(event.data);
      worker.onerror = (event) => {
        event.preventDefault();
        resolve(false);
      };
    }
    // Sending a shared memory may be refused (a page without isolation): the caller falls back.
    workers.forEach((worker, i) => worker.postMessage(start(i)));
  });
}

/**
 * The key from lanes filled in parallel workers, or null where that cannot
 * run (no shared memory, workers or vector instructions; one core or one
 * lane): the caller then derives in one worker.
 */
export async function deriveInLanes(request: Argon2Request, tagLength: number): Promise<Uint8Array | null> {
  if (typeof Worker === 'undefined' || typeof SharedArrayBuffer !== 'function') return null;
  const count = laneWorkerCount(request.params.p_cost, globalThis.navigator?.hardwareConcurrency);
  if (count < 2) return null;

  const workers: Worker[] = [];
  let memory: WebAssembly.Memory | null = null;
  try {
    const module = await loadFillModule();
    const geometry = geometryOf(request.params);
    memory = LaneMemory.memoryFor(geometry);
    const view = await LaneMemory.create(module, geometry, memory);
    const h0 = initialHash(request.password, request.salt, request.params, tagLength);
    for (let lane = 0; lane < geometry.lanes; lane += 1) {
      const blocks = firstBlocks(h0, lane);
      view.setFirstBlocks(lane, ...blocks);
      for (const block of blocks) block.fill(0);
    }
    h0.fill(0);
    const shared = memory;
    const filled = await runWorkers(workers, count, (index) => ({
      module,
      memory: shared,
      geometry,
      lanes: Array.from({ length: geometry.lanes }, (_, lane) => lane).filter((lane) => lane % count === index),
      index,
      workers: count,
    }));
    if (!filled) return null;
    const last = Array.from({ length: geometry.lanes }, (_, lane) => view.lastBlock(lane));
    const tag = finalTag(last, tagLength);
    for (const block of last) block.fill(0);
    return tag;
  } catch {
    return null;
  } finally {
    for (const worker of workers) worker.terminate();
    if (memory) new Uint8Array(memory.buffer).fill(0);
  }
}
