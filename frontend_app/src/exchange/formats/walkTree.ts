import type { MapNode } from '../../map';

export interface TreeStep {
  node: MapNode;
  /** 0 for the root. */
  depth: number;
  parent: MapNode | null;
  /** Position among the parent's children (0 for the root). */
  index: number;
}

/**
 * Pre-order walk with an explicit stack: `open` before a node's children,
 * `close` after them. Trees of any depth, no recursion.
 */
export function walkTree(root: MapNode, open: (step: TreeStep) => void, close?: (step: TreeStep) => void): void {
  const stack: Array<{ step: TreeStep; closing: boolean }> = [
    { step: { node: root, depth: 0, parent: null, index: 0 }, closing: false },
  ];
  while (stack.length > 0) {
    const { step, closing } = stack.pop() as { step: TreeStep; closing: boolean };
    if (closing) {
      close?.(step);
      continue;
    }
    open(step);
    if (close) stack.push({ step, closing: true });
    const children = step.node.children ?? [];
    for (let i = children.length - 1; i >= 0; i -= 1) {
      stack.push({
        step: { node: children[i] as MapNode, depth: step.depth + 1, parent: step.node, index: i },
        closing: false,
      });
    }
  }
}

/** The first web link's address: these formats hold one link per node. */
export function firstLink(node: MapNode): string | null {
  const url = node.urls?.[0]?.url;
  return typeof url === 'string' && url !== '' ? url : null;
}

export const hasNote = (node: MapNode): boolean => typeof node.notes === 'string' && node.notes.trim() !== '';
export const hasChildren = (node: MapNode): boolean => (node.children?.length ?? 0) > 0;
export const nodeColor = (node: MapNode): string | null =>
  typeof node.color === 'string' && node.color !== '' ? node.color : null;
