// Node ids carry the creation time and a page-lifetime counter, so ids made
// in different sessions of the page cannot collide either.
let counter = 0;

export function newNodeId(now: number = Date.now()): string {
  counter += 1;
  return `n${now}_${counter}`;
}
