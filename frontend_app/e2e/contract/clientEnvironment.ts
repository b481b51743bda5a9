// Lets the web app's client run under Node against a real service: an
// in-memory local storage for the persisted stores and the stored origin,
// and the desktop-host bridge object, so that the client talks to the
// stored origin instead of the page's own (there is no page here).
class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
}

const g = globalThis as unknown as Record<string, unknown>;
if (!g.localStorage) g.localStorage = new MemoryStorage();
if (!g.window) g.window = globalThis;
(g.window as Window).__CBN_DESKTOP__ = {
  invoke: async (command: string) => {
    throw `no desktop command ${command} in the contract suite`;
  },
  setZoom: async () => {},
  readClipboardImage: async () => null,
};

export {};
