/** The per-theme preview snapshots of one vault; the lobby owns their shape. */
export interface PreviewMemoryEntry {
  dark?: unknown;
  light?: unknown;
}

export type PreviewMemoryContents = Record<string, PreviewMemoryEntry>;

let contents: PreviewMemoryContents = {};

/** In-memory vault previews: read and replaced whole, emptied on sign-out. */
export const previewMemoryCache = {
  get(): PreviewMemoryContents {
    return contents;
  },
  replace(next: PreviewMemoryContents): void {
    contents = next;
  },
  clear(): void {
    contents = {};
  },
};
