/// <reference lib="webworker" />
// Fills some lanes of one Argon2id derivation in a memory shared with the
// other lane workers. The next slice may read any finished segment, so the
// workers meet at a counter in that memory after every slice.
import { COUNTER_BYTE_OFFSET, LaneMemory, SYNC_POINTS, type Argon2Geometry } from './laneMemory';

export interface LaneStart {
  module: WebAssembly.Module;
  memory: WebAssembly.Memory;
  geometry: Argon2Geometry;
  /** The lanes this worker fills. */
  lanes: number[];
  /** This worker's place among `workers`. */
  index: number;
  workers: number;
}

export interface LaneReply {
  ok: boolean;
}

const scope = self as unknown as DedicatedWorkerGlobalScope;

async function run(start: LaneStart): Promise<void> {
  const g = start.geometry;
  const memory = await LaneMemory.create(start.module, g, start.memory, start.index);
  const counter = new Int32Array(start.memory.buffer, COUNTER_BYTE_OFFSET, 1);
  try {
    const steps = g.passes * SYNC_POINTS;
    for (let step = 0; step < steps; step += 1) {
      for (const lane of start.lanes) memory.fillSegment(Math.floor(step / SYNC_POINTS), lane, step % SYNC_POINTS);
      if (step === steps - 1) break;
      Atomics.add(counter, 0, 1);
      Atomics.notify(counter, 0);
      const target = start.workers * (step + 1);
      for (let seen = Atomics.load(counter, 0); seen < target; seen = Atomics.load(counter, 0)) {
        Atomics.wait(counter, 0, seen);
      }
    }
  } finally {
    memory.wipeScratch();
  }
}

scope.onmessage = async (event: MessageEvent<LaneStart>) => {
  try {
    await run(event.data);
    scope.postMessage({ ok: true } satisfies LaneReply);
  } catch {
    scope.postMessage({ ok: false } satisfies LaneReply);
  }
};
