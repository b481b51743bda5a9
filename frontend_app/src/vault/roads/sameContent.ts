/**
 * Whether two documents would be stored as the same JSON: a save of the
 * content the vault already holds would only add an identical version (and
 * push an older one out of the version limit). Parts shared by reference are
 * not walked, so a tree changed and changed back costs only its changed
 * path. Keys holding `undefined` count as absent, as in JSON.
 */
export function sameContent(a: unknown, b: unknown): boolean {
  // A stack, not recursion: a map may be nested deeper than the call stack allows.
  const pairs: [unknown, unknown][] = [[a, b]];
  for (let pair = pairs.pop(); pair; pair = pairs.pop()) {
    const [x, y] = pair;
    if (x === y) continue;
    if (typeof x !== 'object' || typeof y !== 'object' || x === null || y === null) return false;
    if (Array.isArray(x) !== Array.isArray(y)) return false;
    if (Array.isArray(x)) {
      const ys = y as unknown[];
      if (x.length !== ys.length) return false;
      for (let i = 0; i < x.length; i += 1) pairs.push([x[i], ys[i]]);
      continue;
    }
    const xs = x as Record<string, unknown>;
    const ys = y as Record<string, unknown>;
    let count = 0;
    for (const key in xs) {
      if (!Object.hasOwn(xs, key) || xs[key] === undefined) continue;
      count += 1;
      if (!Object.hasOwn(ys, key)) return false;
      pairs.push([xs[key], ys[key]]);
    }
    for (const key in ys) if (Object.hasOwn(ys, key) && ys[key] !== undefined) count -= 1;
    if (count !== 0) return false;
  }
  return true;
}
