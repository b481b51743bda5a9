import { DOUBLE_TAP_MS } from './constants';

export interface TapMemory {
  nodeId: string;
  time: number;
}

/**
 * Phone double tap: a second tap on the same node within the window. A
 * double tap is consumed (the memory is cleared), so a third tap starts over.
 */
export function registerTap(
  memory: TapMemory | null,
  nodeId: string,
  time: number,
): { double: boolean; memory: TapMemory | null } {
  if (memory && memory.nodeId === nodeId && time - memory.time <= DOUBLE_TAP_MS) {
    return { double: true, memory: null };
  }
  return { double: false, memory: { nodeId, time } };
}
