import { newNode, type MapNode } from '../map';

const ID_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';

function run(): string {
  // 8 base-36 digits from 8 random bytes; the modulo bias is irrelevant for ids.
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  let out = '';
  for (const b of bytes) out += ID_ALPHABET[b % 36];
  return out;
}

/** Ids of nodes read from files: random, so two imports never share one. */
export function newImportNodeId(): string {
  return run() + run();
}

/** A node as the readers make it: the map model's own new node, with a random id and its text trimmed. */
export function importNode(text: string, fields: Partial<MapNode> = {}): MapNode {
  const trimmed = text.trim();
  return newNode({ id: newImportNodeId(), text: trimmed === '' ? 'Untitled' : trimmed, ...fields });
}
