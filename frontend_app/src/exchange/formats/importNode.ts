import { newNode, type MapNode } from '../../map';

const ID_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';

// Random bytes drawn a batch at a time: a large file asks for an id per
// node, and one call to the random source per id cost a tenth of a second
// on a 50,000-node map.
const POOL_BYTES = 4096;
const ID_BYTES = 16;
let pool = new Uint8Array(0);
let used = 0;

/** Ids of nodes read from files: random, so two imports never share one. */
export function newImportNodeId(): string {
  if (used + ID_BYTES > pool.length) {
    pool = crypto.getRandomValues(new Uint8Array(POOL_BYTES));
    used = 0;
  }
  // 16 base-36 digits from 16 random bytes; the modulo bias is irrelevant for ids.
  let out = '';
  for (let i = 0; i < ID_BYTES; i += 1) out += ID_ALPHABET[(pool[used + i] as number) % 36];
  used += ID_BYTES;
  return out;
}

/** A node as the readers make it: the map model's own new node, with a random id and its text trimmed. */
export function importNode(text: string, fields: Partial<MapNode> = {}): MapNode {
  const trimmed = text.trim();
  return newNode({ id: newImportNodeId(), text: trimmed === '' ? 'Untitled' : trimmed, ...fields });
}
