import type { MapNode } from './document';
import { indexedPath } from './treeIndex';

/**
 * A full copy, sharing nothing with what it came from: exactly what a JSON
 * round trip gives (undefined, functions and symbols left out of records
 * and null in lists, numbers that are not finite as null, `toJSON`
 * honoured), without writing and parsing the text, which took three times
 * as long on a large map.
 */
export function deepCopy<T>(value: T): T {
  return jsonCopy(value) as T;
}

function jsonCopy(value: unknown): unknown {
  switch (typeof value) {
    case 'string':
    case 'boolean':
      return value;
    case 'number':
      // -0 is written as 0.
      return Number.isFinite(value) ? (value as number) + 0 : null;
    case 'bigint':
      throw new TypeError('Do not know how to serialize a BigInt');
    case 'object':
      break;
    default:
      return undefined;
  }
  if (value === null) return null;
  const toJSON = (value as { toJSON?: unknown }).toJSON;
  if (typeof toJSON === 'function') return jsonCopy(toJSON.call(value, ''));
  if (Array.isArray(value)) {
    const list = new Array<unknown>(value.length);
    for (let i = 0; i < value.length; i += 1) list[i] = jsonCopy(value[i]) ?? null;
    return list;
  }
  const record: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    const copy = jsonCopy((value as Record<string, unknown>)[key]);
    if (copy === undefined) continue;
    // A parsed "__proto__" key is a plain property, not the record's prototype.
    if (key === '__proto__')
      Object.defineProperty(record, key, { value: copy, enumerable: true, writable: true, configurable: true });
    else record[key] = copy;
  }
  return record;
}

export interface FoundNode {
  node: MapNode;
  parent: MapNode | null;
  index: number;
}

/** Depth-first pre-order search. The root has no parent (index -1). */
export function findNode(root: MapNode, id: string): FoundNode | null {
  const known = indexedPath(root, id);
  if (known !== undefined) {
    if (!known) return null;
    const node = known[known.length - 1] as MapNode;
    const parent = known.length > 1 ? (known[known.length - 2] as MapNode) : null;
    return { node, parent, index: parent ? parent.children.indexOf(node) : -1 };
  }
  if (root.id === id) return { node: root, parent: null, index: -1 };
  const stack: MapNode[] = [root];
  while (stack.length > 0) {
    const parent = stack.pop() as MapNode;
    const children = parent.children ?? [];
    for (let i = 0; i < children.length; i += 1) {
      if ((children[i] as MapNode).id === id) return { node: children[i] as MapNode, parent, index: i };
    }
    for (let i = children.length - 1; i >= 0; i -= 1) stack.push(children[i] as MapNode);
  }
  return null;
}

/** Pre-order walk; `visit` answering false skips that node's descendants. */
export function walkTree(
  root: MapNode,
  visit: (node: MapNode, depth: number, parent: MapNode | null) => boolean | void,
): void {
  const stack: Array<[MapNode, number, MapNode | null]> = [[root, 0, null]];
  while (stack.length > 0) {
    const [node, depth, parent] = stack.pop() as [MapNode, number, MapNode | null];
    if (visit(node, depth, parent) === false) continue;
    const children = node.children ?? [];
    for (let i = children.length - 1; i >= 0; i -= 1) stack.push([children[i] as MapNode, depth + 1, node]);
  }
}

export function allNodes(root: MapNode): MapNode[] {
  const out: MapNode[] = [];
  walkTree(root, (node) => {
    out.push(node);
  });
  return out;
}

export interface VisibleNode {
  node: MapNode;
  depth: number;
  parent: MapNode | null;
}

/** Pre-order, without the descendants of collapsed nodes. */
export function visibleNodes(root: MapNode): VisibleNode[] {
  const out: VisibleNode[] = [];
  walkTree(root, (node, depth, parent) => {
    out.push({ node, depth, parent });
    return !node.collapsed;
  });
  return out;
}

/** How many nodes `visibleNodes` would list, without building the list (large maps count at every edit). */
export function countVisibleNodes(root: MapNode): number {
  let count = 0;
  const stack: MapNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    count += 1;
    if (!node.collapsed) for (const child of node.children ?? []) stack.push(child);
  }
  return count;
}

export function isInSubtree(root: MapNode, ancestorId: string, id: string): boolean {
  if (ancestorId === id) return true;
  const known = indexedPath(root, id);
  if (known !== undefined) return known !== null && known.some((n) => n.id === ancestorId);
  const found = findNode(root, ancestorId);
  if (!found) return false;
  return findNode(found.node, id) !== null;
}

/** Checkbox totals over a node's descendants (the node itself not counted). */
export function countChecked(node: MapNode): { total: number; checked: number } {
  let total = 0;
  let checked = 0;
  walkTree(node, (n) => {
    if (n === node) return;
    if (n.checked === true || n.checked === false) total += 1;
    if (n.checked === true) checked += 1;
  });
  return { total, checked };
}

interface CheckCounts {
  total: number;
  checked: number;
}

// By node, for trees that are never changed in place: a redrawn branch
// counts again only below the nodes an edit copied.
const keptCounts = new WeakMap<MapNode, CheckCounts>();

/**
 * As countChecked, for the editor's trees (never changed in place): each
 * node's totals are kept, so drawing a node high in a large map walks its
 * branch once, not at every redraw.
 */
export function countCheckedKept(node: MapNode): CheckCounts {
  const stack: MapNode[] = [node];
  const opened: boolean[] = [false];
  while (stack.length > 0) {
    const at = stack.length - 1;
    const n = stack[at] as MapNode;
    const children = n.children ?? [];
    if (keptCounts.has(n)) {
      stack.pop();
      opened.pop();
      continue;
    }
    if (!opened[at]) {
      opened[at] = true;
      for (const child of children) {
        if (!keptCounts.has(child)) {
          stack.push(child);
          opened.push(false);
        }
      }
      continue;
    }
    let total = 0;
    let checked = 0;
    for (const child of children) {
      const below = keptCounts.get(child) as CheckCounts;
      total += below.total + (child.checked === true || child.checked === false ? 1 : 0);
      checked += below.checked + (child.checked === true ? 1 : 0);
    }
    keptCounts.set(n, { total, checked });
    stack.pop();
    opened.pop();
  }
  return keptCounts.get(node) as CheckCounts;
}

/** The nodes whose ids are chosen, without those that lie inside another chosen branch. */
export function topLevelSelection(root: MapNode, ids: Iterable<string>, includeRoot: boolean): MapNode[] {
  const wanted = new Set(ids);
  const out: MapNode[] = [];
  walkTree(root, (node) => {
    if (node === root && !includeRoot) return true;
    if (wanted.has(node.id)) {
      out.push(node);
      return false;
    }
    return true;
  });
  return out;
}

export function subtreeIds(nodes: readonly MapNode[]): Set<string> {
  const ids = new Set<string>();
  for (const top of nodes) walkTree(top, (n) => void ids.add(n.id));
  return ids;
}

/** Tab-indented outline of the given branches, for the system clipboard. */
export function outlineText(nodes: readonly MapNode[]): string {
  const lines: string[] = [];
  for (const top of nodes) walkTree(top, (n, depth) => void lines.push('\t'.repeat(depth) + (n.text ?? '')));
  return lines.join('\n');
}

/** The nodes of a subtree that carry at least one attachment, in pre-order. */
export function nodesWithAttachments(node: MapNode): MapNode[] {
  return allNodes(node).filter((n) => (n.attachments?.length ?? 0) > 0);
}
