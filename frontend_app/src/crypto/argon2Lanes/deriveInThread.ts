import type { Argon2Params } from '../argon2Params';
import { finalTag, firstBlocks, initialHash } from './laneHashes';
import { geometryOf, LaneMemory, SYNC_POINTS } from './laneMemory';

/** The whole derivation in this thread, lane after lane (tests, and the shape the workers split). */
export async function deriveLanesInThread(
  module: WebAssembly.Module,
  password: Uint8Array,
  salt: Uint8Array,
  params: Argon2Params,
  tagLength: number,
): Promise<Uint8Array> {
  const g = geometryOf(params);
  const memory = await LaneMemory.create(module, g, LaneMemory.memoryFor(g));
  const h0 = initialHash(password, salt, params, tagLength);
  try {
    for (let lane = 0; lane < g.lanes; lane += 1) {
      const blocks = firstBlocks(h0, lane);
      memory.setFirstBlocks(lane, ...blocks);
      for (const block of blocks) block.fill(0);
    }
    for (let pass = 0; pass < g.passes; pass += 1)
      for (let slice = 0; slice < SYNC_POINTS; slice += 1)
        for (let lane = 0; lane < g.lanes; lane += 1) memory.fillSegment(pass, lane, slice);
    const last = Array.from({ length: g.lanes }, (_, lane) => memory.lastBlock(lane));
    const tag = finalTag(last, tagLength);
    for (const block of last) block.fill(0);
    return tag;
  } finally {
    h0.fill(0);
    memory.wipe();
  }
}
