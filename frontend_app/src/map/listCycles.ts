/** The entry after the first one equal to `value`, wrapping round; an unknown value gives the first. */
export function nextInCycle<T>(list: readonly T[], value: T): T {
  const at = list.indexOf(value);
  return list[at < 0 ? 0 : (at + 1) % list.length] as T;
}

/** Removes the value when present, appends it when absent; null empties the list. */
export function toggleInList<T>(list: readonly T[] | null | undefined, value: T | null): T[] {
  if (value === null) return [];
  const current = list ?? [];
  return current.includes(value) ? current.filter((v) => v !== value) : [...current, value];
}
