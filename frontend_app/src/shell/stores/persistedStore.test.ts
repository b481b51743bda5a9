import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPersistedStore } from './persistedStore';

interface Sample {
  colour: string;
  count: number;
  secret: string | null;
  bump: () => void;
}

const KEY = 'cbn-test-store';

function sampleStore(afterHydrate?: (s: Sample) => Partial<Sample> | void) {
  return createPersistedStore<Sample>({ key: KEY, memoryOnly: ['secret'], afterHydrate }, (set, get) => ({
    colour: 'red',
    count: 0,
    secret: null,
    bump: () => set({ count: get().count + 1 }),
  }));
}

function stored(): unknown {
  const raw = localStorage.getItem(KEY);
  return raw === null ? null : JSON.parse(raw);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('createPersistedStore hydration', () => {
  it.each([
    ['nothing stored', null, { colour: 'red', count: 0 }],
    [
      'shallow merge: stored fields win, missing keep defaults',
      { state: { count: 7 }, version: 0 },
      { colour: 'red', count: 7 },
    ],
    [
      'unknown stored fields are not taken in',
      { state: { colour: 'blue', other: 1 }, version: 0 },
      { colour: 'blue', count: 0 },
    ],
    [
      'a stored operation cannot replace one',
      { state: { bump: 'x', count: 2 }, version: 0 },
      { colour: 'red', count: 2 },
    ],
    [
      'a memory-only field is never read back',
      { state: { secret: 'leak' }, version: 0 },
      { colour: 'red', count: 0, secret: null },
    ],
    ['a value without state is ignored', { count: 5 }, { colour: 'red', count: 0 }],
  ])('%s', (_name, value, expected) => {
    if (value !== null) localStorage.setItem(KEY, JSON.stringify(value));
    const store = sampleStore();
    expect(store.getState()).toMatchObject(expected);
    expect(typeof store.getState().bump).toBe('function');
  });

  it.each([1, '0', undefined])('ignores a stored version %s with a console error', (version) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(KEY, JSON.stringify({ state: { count: 9 }, version }));
    expect(sampleStore().getState().count).toBe(0);
    expect(error).toHaveBeenCalledOnce();
  });

  it('keeps defaults for a value that is not JSON', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(KEY, '{not json');
    expect(sampleStore().getState().colour).toBe('red');
  });
});

describe('createPersistedStore writing', () => {
  it('writes the whole persisted state, without operations or memory-only fields, after every change', () => {
    const store = sampleStore();
    expect(stored()).toBeNull();
    store.getState().bump();
    expect(stored()).toEqual({ state: { colour: 'red', count: 1 }, version: 0 });
    store.setState({ secret: 'key material', colour: 'green' });
    expect(stored()).toEqual({ state: { colour: 'green', count: 1 }, version: 0 });
    expect(localStorage.getItem(KEY)).not.toContain('key material');
  });

  it('writes back what the hydration hook changed', async () => {
    const store = sampleStore((s) => (s.count === 0 ? { colour: 'migrated' } : undefined));
    expect(store.getState().colour).toBe('migrated');
    await Promise.resolve();
    expect(stored()).toEqual({ state: { colour: 'migrated', count: 0 }, version: 0 });
  });

  it('works in memory with a warning per change when storage refuses writes', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    const store = sampleStore();
    store.getState().bump();
    store.getState().bump();
    expect(store.getState().count).toBe(2);
    expect(warn).toHaveBeenCalledTimes(2);
    expect(String(warn.mock.calls[0]?.[0])).toContain('was not stored');
  });

  it('works in memory when storage cannot even be read', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const store = sampleStore();
    store.getState().bump();
    expect(store.getState().count).toBe(1);
  });
});

describe('legacy preview cache keys', () => {
  it('are removed before the first store is created', async () => {
    localStorage.setItem('duskfold-vault-preview-cache-a', '1');
    localStorage.setItem('duskfold-vault-preview-cache-b', '2');
    localStorage.setItem('cbn-lobby-view', 'grid');
    vi.resetModules();
    const fresh = await import('./persistedStore');
    fresh.createPersistedStore({ key: KEY }, () => ({ a: 1 }));
    expect(Object.keys(localStorage).sort()).toEqual(['cbn-lobby-view']);
  });
});
