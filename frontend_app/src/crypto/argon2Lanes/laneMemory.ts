import type { Argon2Params } from '../argon2Params';

// The block memory of one Argon2id derivation and the filling module over it
// (fill.wasm, built from fill.c), shared so that lanes can be filled apart.

export const BLOCK_BYTES = 1024;
export const SYNC_POINTS = 4;

export interface Argon2Geometry {
  lanes: number;
  passes: number;
  laneLength: number;
  segmentLength: number;
}

export function geometryOf(params: Argon2Params): Argon2Geometry {
  const lanes = params.p_cost;
  // Memory rounds down to a whole number of segments per lane (at least 2 blocks each).
  const blocks = Math.max(params.m_cost, 2 * SYNC_POINTS * lanes);
  const segmentLength = Math.floor(blocks / (SYNC_POINTS * lanes));
  return { lanes, passes: params.t_cost, laneLength: segmentLength * SYNC_POINTS, segmentLength };
}

interface FillExports {
  fill_segment(
    scratch: number,
    blocks: number,
    pass: number,
    lane: number,
    slice: number,
    lanes: number,
    laneLength: number,
    passes: number,
  ): void;
}

// The filling module keeps nothing of its own in the memory: below the
// blocks sit one scratch area per worker, then the workers' step counter.
const PAGE_BYTES = 65536;
const SCRATCH_BYTES = 8 * BLOCK_BYTES;
export const MAX_LANE_WORKERS = 8;
const SCRATCH_BASE = PAGE_BYTES;
export const COUNTER_BYTE_OFFSET = SCRATCH_BASE + MAX_LANE_WORKERS * SCRATCH_BYTES;
const BLOCKS_BASE = COUNTER_BYTE_OFFSET + PAGE_BYTES;

/** Pages of memory a derivation of this shape needs. */
export function memoryPages(geometry: Argon2Geometry): number {
  return Math.ceil((BLOCKS_BASE + geometry.lanes * geometry.laneLength * BLOCK_BYTES) / PAGE_BYTES);
}

/** The block memory with one instance of the filling module over it. */
export class LaneMemory {
  private constructor(
    private readonly fill: FillExports,
    private readonly memory: WebAssembly.Memory,
    private readonly scratch: number,
    readonly geometry: Argon2Geometry,
  ) {}

  /** A shared memory the size of this derivation. */
  static memoryFor(geometry: Argon2Geometry): WebAssembly.Memory {
    const pages = memoryPages(geometry);
    return new WebAssembly.Memory({ initial: pages, maximum: pages, shared: true });
  }

  /** Over `memory`, with the scratch of worker number `worker`. */
  static async create(
    module: WebAssembly.Module,
    geometry: Argon2Geometry,
    memory: WebAssembly.Memory,
    worker = 0,
  ): Promise<LaneMemory> {
    const instance = await WebAssembly.instantiate(module, { env: { memory } });
    const fill = instance.exports as unknown as FillExports;
    return new LaneMemory(fill, memory, SCRATCH_BASE + worker * SCRATCH_BYTES, geometry);
  }

  private offset(lane: number, index: number): number {
    return BLOCKS_BASE + (lane * this.geometry.laneLength + index) * BLOCK_BYTES;
  }

  setFirstBlocks(lane: number, b0: Uint8Array, b1: Uint8Array): void {
    const mem = new Uint8Array(this.memory.buffer);
    mem.set(b0, this.offset(lane, 0));
    mem.set(b1, this.offset(lane, 1));
  }

  fillSegment(pass: number, lane: number, slice: number): void {
    const g = this.geometry;
    this.fill.fill_segment(this.scratch, BLOCKS_BASE, pass, lane, slice, g.lanes, g.laneLength, g.passes);
  }

  lastBlock(lane: number): Uint8Array {
    const at = this.offset(lane, this.geometry.laneLength - 1);
    return new Uint8Array(this.memory.buffer).slice(at, at + BLOCK_BYTES);
  }

  /** Zeroes this instance's scratch. */
  wipeScratch(): void {
    new Uint8Array(this.memory.buffer).fill(0, this.scratch, this.scratch + SCRATCH_BYTES);
  }

  /** Zeroes the whole memory. */
  wipe(): void {
    new Uint8Array(this.memory.buffer).fill(0);
  }
}
