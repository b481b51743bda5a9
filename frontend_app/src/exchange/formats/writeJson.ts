// JSON.stringify(value, null, 2) without recursion: the engine's own
// stringify overflows its stack on trees a few thousand levels deep. Past 100
// levels the indent stops growing, or a very deep tree would need a text
// longer than a string can hold.

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

interface Frame {
  entries: Array<[string | null, Json]>;
  next: number;
  close: string;
  indent: string;
}

function scalar(value: Json): string | null {
  if (value === null || typeof value !== 'object') return JSON.stringify(value) ?? 'null';
  return null;
}

export function writeJson(value: Json): string {
  const top = scalar(value);
  if (top !== null) return top;
  let out = '';
  const stack: Frame[] = [];
  const open = (v: Json[] | { [key: string]: Json }, indent: string): void => {
    const isArray = Array.isArray(v);
    const entries: Array<[string | null, Json]> = isArray ? v.map((x) => [null, x]) : Object.entries(v);
    if (entries.length === 0) {
      out += isArray ? '[]' : '{}';
      return;
    }
    out += isArray ? '[' : '{';
    stack.push({ entries, next: 0, close: isArray ? ']' : '}', indent });
  };
  open(value as Json[] | { [key: string]: Json }, '');
  while (stack.length > 0) {
    const frame = stack[stack.length - 1] as Frame;
    if (frame.next === frame.entries.length) {
      out += `\n${frame.indent}${frame.close}`;
      stack.pop();
      continue;
    }
    const [key, child] = frame.entries[frame.next] as [string | null, Json];
    const inner = frame.indent.length >= 200 ? frame.indent : `${frame.indent}  `;
    out += `${frame.next === 0 ? '' : ','}\n${inner}${key === null ? '' : `${JSON.stringify(key)}: `}`;
    frame.next += 1;
    const s = scalar(child);
    if (s !== null) out += s;
    else open(child as Json[] | { [key: string]: Json }, inner);
  }
  return out;
}

export type { Json };
